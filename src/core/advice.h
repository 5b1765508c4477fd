#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/summary.h"

namespace brindle {

/// The sentences and words of the bubble's today column, shared by the views and the
/// command line so that both say the same thing.
namespace Advice {

/// The one sentence of advice under today's pace: the first rule that applies wins. `failure`
/// is the store's text of what went wrong while the proxy is offline.
std::string sentence(const std::optional<Summary>& summary, bool stale, Connection connection,
                     Instant now, const std::optional<std::string>& failure = std::nullopt);

/// The sentence of the bubble's, the strip's and `--status`'s day that weighs nothing, while a
/// day ahead does.
inline constexpr const char* dayOffSentence =
    "Day off. What you use today comes out of the days ahead.";
/// The same when no day of the week ahead weighs anything either.
inline constexpr const char* nothingAheadSentence =
    "Day off, and no day in the week ahead is a work day.";

/// When the week runs out at today's rate and how long before it starts over; empty when it
/// lasts (or the summary says nothing of it).
std::string runsOut(const Summary& summary, Instant now, const Calendar& calendar,
                    const std::string& locale);
/// The same in a few words, for the one line under the bubble's week bar.
std::string runsOutBriefly(const Summary& summary, Instant now, const Calendar& calendar,
                           const std::string& locale);
/// Shorter still, for where the few words do not fit: "Runs out tomorrow 06:47".
std::string runsOutAt(const Summary& summary, Instant now, const Calendar& calendar,
                      const std::string& locale);

/// A model's readable name: "Opus", "Sonnet" or "Haiku" for a Claude family, else the name as
/// the proxy gives it.
std::string modelName(const std::string& model);

/// One per-model window in a few words: "Opus: 62% of the week, resets Thu 09:00", or at 100 %
/// "Opus: at its limit until Thu 09:00".
std::string modelLimit(const ModelLimit& limit, Instant now, const Calendar& calendar,
                       const std::string& locale);

/// How old an account's figures are: "as of 14:05", or with the weekday when they are from an
/// earlier day.
std::string asOf(Instant updatedAt, Instant now, const Calendar& calendar,
                 const std::string& locale);

/// What the pace leaves out, most pressing first, while the proxy answers: each model family
/// that every counted account of the providers limiting it has used up while the pools still
/// have room, once, until the first of them can serve it again; then figures the proxy has not
/// refreshed for more than `oldAfter` seconds on every counted account. Empty when there is
/// nothing to add.
std::vector<std::string> notes(const Summary& summary, Instant now, const Calendar& calendar,
                               const std::string& locale, double oldAfter);

/// "under pace", "on pace" or "over pace".
std::string paceWord(Pace pace);

/// Today's pace as the today column judges it: `on` without a summary or pace.
Pace todayPace(const std::optional<Summary>& summary);

/// The week's use against an even spread: `on` without an even figure.
Pace weekPace(const Summary& summary);

/// The week's pace word. While the week is not over its pace but a line beside it tells that
/// today's rate runs it out before it starts over (`runsOutTold`), the word says "so far":
/// "on pace so far" beside "Runs out tomorrow 03:49". `brief` leaves "pace" out of that
/// ("under so far"), for where the whole does not fit.
std::string weekWord(const Summary& summary, bool runsOutTold, bool brief = false);

} // namespace Advice

} // namespace brindle
