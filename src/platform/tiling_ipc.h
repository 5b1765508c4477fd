#pragma once

#include <QRect>
#include <functional>
#include <vector>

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

} // namespace brindle
