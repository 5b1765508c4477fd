#pragma once

#include "core/face.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <array>

namespace brindle {

/// The indicator's picture: the strip's face in small. The pace ring in the pace's colour
/// (blue under, green on, orange over, red at a limit; grey without a pace, on a day off or
/// with stale figures) and, when the face has a mark, its badge in the corner.
namespace IndicatorPicture {

/// The sizes panels ask for, and twice each for HiDPI screens.
inline constexpr std::array<int, 8> sizes{16, 22, 24, 32, 44, 48, 64, 96};

/// The ring's colour for `face`.
QColor ringColor(const Face& face);
/// The badge's colour for the face's mark; invalid without a mark.
QColor badgeColor(const Face& face);
/// The picture at `pixels` on each side, on a clear ground; null when the size is not positive.
QImage draw(const Face& face, int pixels);

/// The text beside the picture where the panel shows one: the pace figure ("54%"), "Off" on a
/// day off, nothing without a pace.
QString label(const Face& face);
/// The widest label, so that the panel keeps the label's room steady.
inline constexpr auto labelGuide = "999%";

/// Something needs the person: a sign-in has run out, or every account is at a limit.
bool needsAttention(const Face& face);

} // namespace IndicatorPicture

} // namespace brindle
