#pragma once

#include "core/face.h"
#include "core/summary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

/// `text` as a terminal may be given it: without C0 and C1 control characters (line breaks and
/// tabs become spaces) and without bytes that are not UTF-8. What the proxy, its accounts and
/// the saved files say passes through this before a line of `--status` is printed.
std::string printable(std::string_view text);

/// What the strip and the bubble would show, for terminals, scripts and status bars.
struct Status {
    Connection connection = Connection::loading;
    std::optional<std::string> failure;
    std::optional<Summary> summary;
    Face face;
    bool stale = false;
    Instant now = 0;
    /// The pace's mode: "everyDay", "workDays" or "learned".
    std::string schedule = "everyDay";
    /// When the week runs out at today's rate (`Advice::runsOut`); empty when it lasts. Left
    /// unsaid, as "runsOutAt" is, while the figures are `stale`.
    std::string runsOut;
    /// The zone and locale that times are told in.
    std::string timeZone = "UTC";
    std::string locale = "en_US";
    /// Figures the proxy refreshed longer ago than this, in seconds, are said to be old.
    double oldAfter = Summary::figuresOldAfter;

    /// One JSON object: "connection", "failure", "schedule", "dayOff", "runsOutAt", "updatedAt"
    /// (the oldest quota refresh of the counted accounts), "figuresOld" (every one of them is
    /// older than `oldAfter`), "summary" and "face".
    std::string json() const;
    /// The same object on one line, for `--follow`.
    std::string jsonLine() const;
    /// A few readable lines: today's pace, the week, the advice, one line per account.
    std::string text() const;
    /// The first of those lines (the proxy's state, today's pace and the week) as one line
    /// joined by " · ", for `--follow`.
    std::string line() const;
    /// What `--status --format FORMAT` prints, `follow`ing or once.
    std::string print(const std::string& format, bool follow) const;
    /// One line of JSON for a Waybar custom module ("return-type": "json"): "text", the day's
    /// pace as the strip's figure shows it; "tooltip", the lines of `text()`; "class", the
    /// pace's word ("under", "on", "over", "blocked", "off" on a day off or "none") and "offline" when the proxy
    /// did not answer; "percentage", the pace as a whole number, only when there is one.
    std::string waybar() const;

private:
    std::vector<std::string> head() const;
};

} // namespace brindle
