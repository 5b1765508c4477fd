/*
 * Turns a Status into what `--status` prints: `print` chooses by format and `follow` among the
 * indented JSON, one-line JSON, the Waybar object, the joined line or the full text. `head` builds
 * the proxy, pace and week lines that both `line` and `text` start from. `text` adds the advice
 * and one line per account, and `waybar` reuses all of `text` as its tooltip. Every outside string
 * goes through `printable` before it reaches a terminal, and the tooltip also goes through
 * `markupEscaped`.
 */
#include "shell/status.h"

#include "core/advice.h"
#include "core/format.h"
#include "core/summary_json.h"
#include "core/wire.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brindle {

namespace {

nlohmann::json object(const Status& s) {
    const auto& summary = s.summary;
    // With no summary, "dayOff" and "figuresOld" are false and "summary" is null. "runsOutAt" is
    // also null while `stale`, just as `head` leaves `runsOut` unsaid.
    return {{"connection", name(s.connection)},
            {"failure", s.failure ? nlohmann::json(*s.failure) : nullptr},
            {"schedule", s.schedule},
            {"dayOff", summary && summary->dayOff},
            {"runsOutAt", summary && summary->runsOutAt && !s.stale
                              ? nlohmann::json(Wire::utcString(*summary->runsOutAt))
                              : nullptr},
            {"updatedAt", summary && summary->updatedAt
                              ? nlohmann::json(Wire::utcString(*summary->updatedAt))
                              : nullptr},
            {"figuresOld", summary && summary->figuresOld(s.now, s.oldAfter)},
            {"summary", summary ? toJson(*summary) : nullptr},
            {"face", toJson(s.face)}};
}

} // namespace

std::string Status::json() const {
    return object(*this).dump(2) + "\n";
}

std::string Status::jsonLine() const {
    // Writes one line with no indent, and the replace handler turns bytes that are not UTF-8 into
    // U+FFFD instead of throwing.
    return object(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string Status::print(const std::string& format, bool follow) const {
    if (format == "json")
        return follow ? jsonLine() : json();
    if (format == "waybar")
        return waybar();
    // Any format other than "json" or "waybar" falls through to text, and "waybar" gives the same
    // object whether following or not.
    return follow ? line() : text();
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // ASCII: tab and line breaks become spaces, while other C0 controls and DEL are dropped,
        // so "a\x1b[31m" prints as "a[31m".
        if (lead < 0x80) {
            // Line breaks and tabs from outside would break the lines' shape; the others steer
            // the terminal (ESC starts a sequence, BEL ends a title change).
            if (lead == '\n' || lead == '\r' || lead == '\t')
                out += ' ';
            else if (lead >= 0x20 && lead != 0x7f)
                out += char(lead);
            ++i;
            continue;
        }
        // A whole, shortest UTF-8 sequence passes unless it is a C1 control (U+0080 to U+009F,
        // CSI among them). Anything else is dropped a byte at a time: a terminal that reads a
        // legacy encoding takes a lone 0x9b for CSI too.
        const size_t length = lead >= 0xf8   ? 1
                              : lead >= 0xf0 ? 4
                              : lead >= 0xe0 ? 3
                              : lead >= 0xc0 ? 2
                                             : 1;
        // `0x7f >> length` keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. A length of 1 marks a stray continuation byte or a byte of 0xf8 and up,
        // and is never whole.
        char32_t code = lead & (0x7f >> length);
        // A sequence cut short by the end of the text, or one broken by a byte that is not a
        // continuation byte, is dropped from its lead byte. The scan then resumes at the next
        // byte.
        bool whole = length > 1 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        // Indexed by length, so an overlong form such as C0 80 (code 0, under 0x80) is rejected.
        // Surrogates and values past U+10FFFF are rejected too.
        static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!whole || code < shortest[length] || code > 0x10ffff ||
            (code >= 0xd800 && code <= 0xdfff)) {
            ++i;
            continue;
        }
        // C2 9B decodes to (0x02 << 6) | 0x1b = 0x9b, which is a C1 control: it is skipped whole,
        // while C2 A0 (U+00A0) is copied through.
        if (code > 0x9f)
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string Status::line() const {
    std::string out;
    for (const std::string& part : head())
        out += (out.empty() ? "" : " · ") + printable(part);
    return out + "\n";
}

namespace {

// A zone ICU does not know tells the times in UTC rather than failing.
Calendar zoned(const std::string& timeZone, const std::string& locale) {
    try {
        return Calendar(timeZone, locale);
    } catch (const std::invalid_argument&) {
        // Only an invalid_argument from Calendar is caught; the UTC calendar keeps the caller's
        // locale.
        return Calendar("UTC", locale);
    }
}

std::string accountLine(const AccountSummary& row, Instant now, const Calendar& calendar,
                        const std::string& locale, double oldAfter) {
    std::string line = row.name + " (" + row.provider + ")";
    if (row.longWindow)
        line += ": week " + Fmt::percent(row.longWindow->used) + " used, " +
                Fmt::percent(row.usedToday) + " today";
    if (row.shortWindow)
        line += ", 5h " + Fmt::percent(row.shortWindow->remaining()) + " left";
    // Only the first state that holds is told, in the order paused, signed out, at a limit,
    // sign-in ending soon. Model limits, the figures' age and any error are added after it.
    if (row.disabled)
        line += " · paused";
    else if (row.signedOut())
        line += " · signed out";
    else if (row.blocked)
        line += row.blockedUntil ? " · at a limit for " + Fmt::until(*row.blockedUntil, now)
                                 : " · at a limit";
    else if (row.signIn.state == SignIn::State::renewSoon && row.signIn.until)
        line += " · sign-in ends in " + Fmt::until(*row.signIn.until, now);
    for (const ModelLimit& limit : row.models)
        line += " · " + Advice::modelLimit(limit, now, calendar, locale);
    if (row.figuresOld(now, oldAfter))
        line += " · " + Advice::asOf(*row.updatedAt, now, calendar, locale);
    if (row.error)
        line += " · " + *row.error;
    return line;
}

} // namespace

std::vector<std::string> Status::head() const {
    std::vector<std::string> lines;
    // The proxy line is shown only when the connection is not live, with the failure in brackets
    // when there is one.
    if (connection != Connection::live)
        lines.push_back(std::string("Proxy: ") + name(connection) +
                        (failure ? " (" + *failure + ")" : ""));
    const Pace today = Advice::todayPace(summary);
    // A day off replaces the pace line. A blocked summary says "at a limit" in place of the pace
    // word.
    if (summary && summary->dayOff)
        lines.push_back("Day off");
    else if (summary && summary->pace)
        lines.push_back("Daily pace: " + Fmt::percent(*summary->pace) + " " +
                        (summary->blocked ? std::string("at a limit") : Advice::paceWord(today)));
    else
        lines.push_back("Daily pace: –");
    if (summary && summary->week) {
        // Last numbers say nothing of the rate since: the hour they foretold may be past.
        const bool runsOutTold = !runsOut.empty() && !stale;
        std::string week = "Week: " + Fmt::percent(summary->week->used()) + " used, " +
                           Advice::weekWord(*summary, runsOutTold);
        if (summary->shortPool)
            week += "; 5h " + Fmt::percent(summary->shortPool->remaining) + " left";
        lines.push_back(week);
        if (runsOutTold)
            lines.push_back(runsOut);
    }
    return lines;
}

std::string Status::text() const {
    std::string out;
    for (const std::string& line : head())
        out += printable(line) + "\n";
    const Calendar calendar = zoned(timeZone, locale);
    std::string advice = Advice::sentence(summary, stale, connection, now, failure);
    // Notes are added only to fresh figures from a live proxy; otherwise the sentence stands
    // alone.
    if (summary && !stale && connection == Connection::live) {
        for (const std::string& note : Advice::notes(*summary, now, calendar, locale, oldAfter))
            advice += " " + note;
    }
    out += printable(advice) + "\n";
    if (summary) {
        for (const auto& row : summary->accounts)
            out += "  " + printable(accountLine(row, now, calendar, locale, oldAfter)) + "\n";
    }
    return out;
}

namespace {

// Waybar reads the text and the tooltip as Pango markup.
std::string markupEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The word for the strip's colours: red when at a limit, grey without a pace, else the pace's.
std::string paceClass(const Face& face) {
    // Checked in the order blocked, day off, no pace, then the pace's own word, so a blocked day
    // off is classed "blocked".
    if (face.blocked)
        return "blocked";
    if (face.dayOff)
        return "off";
    if (!face.pace)
        return "none";
    return name(paceOfDay(*face.pace));
}

} // namespace

std::string Status::waybar() const {
    nlohmann::json out;
    if (face.pace) {
        // The strip's own figure: the pace held within 0…999, a whole number.
        out["text"] = face.paceFigure + "%";
        // The same digits as "text", without the percent sign, as a JSON integer.
        out["percentage"] = std::stoll(face.paceFigure);
    } else {
        out["text"] = face.dayOff ? "Off" : "–";
    }
    std::string lines = text();
    // Trailing newlines are removed so the tooltip does not end on an empty line.
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    out["tooltip"] = markupEscaped(lines);
    nlohmann::json classes = nlohmann::json::array({paceClass(face)});
    // "offline" is added as a second class next to the pace's word, so a bar can style both at
    // once.
    if (connection != Connection::live)
        classes.push_back("offline");
    out["class"] = classes;
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace brindle
