#include "shell/status.h"

#include "core/advice.h"
#include "core/format.h"
#include "core/summary_json.h"

#include <algorithm>
#include <cmath>

namespace brindle {

std::string Status::json() const {
    nlohmann::json out = {{"connection", name(connection)},
                          {"failure", failure ? nlohmann::json(*failure) : nullptr},
                          {"summary", summary ? toJson(*summary) : nullptr},
                          {"face", toJson(face)}};
    return out.dump(2) + "\n";
}

namespace {

std::string accountLine(const AccountSummary& row, Instant now) {
    std::string line = row.name + " (" + row.provider + ")";
    if (row.longWindow)
        line += ": week " + Fmt::percent(row.longWindow->used) + " used, " +
                Fmt::percent(row.usedToday) + " today";
    if (row.shortWindow)
        line += ", 5h " + Fmt::percent(row.shortWindow->remaining()) + " left";
    if (row.disabled)
        line += " · paused";
    else if (row.signedOut())
        line += " · signed out";
    else if (row.blocked)
        line += row.blockedUntil ? " · at a limit for " + Fmt::until(*row.blockedUntil, now)
                                 : " · at a limit";
    else if (row.signIn.state == SignIn::State::renewSoon && row.signIn.until)
        line += " · sign-in runs out in " + Fmt::until(*row.signIn.until, now);
    if (row.error)
        line += " · " + *row.error;
    return line;
}

} // namespace

std::string Status::text() const {
    std::string out;
    if (connection != Connection::live)
        out += std::string("Proxy: ") + name(connection) + (failure ? " (" + *failure + ")" : "") +
               "\n";
    const Pace today = Advice::todayPace(summary);
    if (summary && summary->pace)
        out += "Daily pace: " + Fmt::percent(*summary->pace) + " " +
               (summary->blocked ? std::string("at a limit") : Advice::paceWord(today)) + "\n";
    else
        out += "Daily pace: –\n";
    if (summary && summary->week) {
        out += "Week: " + Fmt::percent(summary->week->used()) + " used, " +
               Advice::paceWord(Advice::weekPace(*summary));
        if (summary->shortPool)
            out += "; 5h " + Fmt::percent(summary->shortPool->remaining) + " left";
        out += "\n";
    }
    out += Advice::sentence(summary, stale, connection, now) + "\n";
    if (summary) {
        for (const auto& row : summary->accounts)
            out += "  " + accountLine(row, now) + "\n";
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
    if (face.blocked)
        return "blocked";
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
        out["percentage"] = std::stoll(face.paceFigure);
    } else {
        out["text"] = "–";
    }
    std::string lines = text();
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    out["tooltip"] = markupEscaped(lines);
    nlohmann::json classes = nlohmann::json::array({paceClass(face)});
    if (connection != Connection::live)
        classes.push_back("offline");
    out["class"] = classes;
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace brindle
