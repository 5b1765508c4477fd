#pragma once

#include <QRect>
#include <vector>

namespace brindle {

/// What a tiling compositor (sway, or i3 on X11) leaves to windows, asked over its IPC socket
/// ($SWAYSOCK, else $I3SOCK): the area of each visible workspace, without the bars. Its bars are
/// no X windows when it is a Wayland compositor, so this is the only way to learn where they
/// stand. Empty without such a socket, or when it does not answer within a moment.
std::vector<QRect> tilingWorkAreas();

} // namespace brindle
