#pragma once

#include <QByteArray>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class QLocalSocket;
class QObject;

namespace brindle {

/// What a tiling compositor (sway, or i3 on X11) leaves to windows, asked over its IPC socket
/// ($SWAYSOCK, else $I3SOCK): the area of each visible workspace, without the bars. Its bars are
/// no X windows when it is a Wayland compositor, so this is the only way to learn where they
/// stand. Empty without such a socket, or when it does not answer within a moment.
std::vector<QRect> tilingWorkAreas();

/// Calls `changed` whenever that compositor announces that a workspace, an output or a bar
/// changed, over a subscription of its own on the same socket, for as long as `owner` lives.
/// Nothing without such a socket, and nothing more once the compositor closes it.
void watchTilingWorkAreas(QObject* owner, std::function<void()> changed);

/// Hears from a tiling compositor, over the same socket, whenever it gives the keyboard to one
/// of its windows. An unmanaged X window that the compositor handed the keyboard to hears
/// nothing when a Wayland window takes it away (XWayland's own focus stays put); this is how
/// it learns.
class TilingFocusWatch {
public:
    TilingFocusWatch();
    ~TilingFocusWatch();
    TilingFocusWatch(const TilingFocusWatch&) = delete;
    TilingFocusWatch& operator=(const TilingFocusWatch&) = delete;

    /// Listens until `stop`; `focused` runs on the main thread for each window that takes the
    /// keyboard. Nothing happens without a compositor's socket.
    void start(std::function<void()> focused);
    void stop();

private:
    void read();

    std::unique_ptr<QLocalSocket> socket_;
    QByteArray received_;
    std::function<void()> focused_;
};

} // namespace brindle
