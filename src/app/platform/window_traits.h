#pragma once

#include <QRegion>
#include <optional>

class QWindow;

namespace brindle {

/// What the strip's and the bubble's windows need from the window system beyond Qt's flags.
/// On X11 these go to the X server directly; elsewhere they fall back to what Qt offers.
namespace WindowTraits {

/// Shows the window on every workspace and keeps it off the taskbar and the pager. Call it
/// before the window is first shown and again after each show: window managers read the
/// properties when the window is mapped and take later changes as requests.
void joinAllWorkspaces(QWindow& window);

/// Lets pointer input reach the window only inside `region` (window coordinates); clicks and
/// moves elsewhere go to the windows below. An empty region lets everything through; none gives
/// the whole window its input back. On X11 this is the window's input shape, which leaves its
/// drawing (a shadow beyond the region) alone, unless no compositing manager runs: then the
/// transparent rest of the window would show black, so its drawing is cut to the region too.
/// Elsewhere it is the window's mask.
void setInputRegion(QWindow& window, const std::optional<QRegion>& region);

} // namespace WindowTraits

} // namespace brindle
