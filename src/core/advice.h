#pragma once

#include <optional>
#include <string>

#include "core/summary.h"

namespace brindle {

/// The sentences and words of the bubble's today column, shared by the views and the
/// command line so that both say the same thing.
namespace Advice {

/// The one sentence of advice under today's pace: the first rule that applies wins.
std::string sentence(const std::optional<Summary>& summary, bool stale, Connection connection,
                     Instant now);

/// "under pace", "on pace" or "over pace".
std::string paceWord(Pace pace);

/// Today's pace as the today column judges it: `on` without a summary or pace.
Pace todayPace(const std::optional<Summary>& summary);

/// The week's use against an even spread: `on` without an even figure.
Pace weekPace(const Summary& summary);

} // namespace Advice

} // namespace brindle
