/*
 * Checks how Status renders itself: the waybar JSON line with its text, percentage, class list and
 * tooltip, the multi-line text(), the single line(), the json() dump, and the printable filter for
 * outside strings. Each test fills a Status by hand (connection, failure, stale, runsOut, a
 * Summary and a Face built from it), then compares one or more renderings against literal
 * expectations. The waybar helper also checks line framing, so every test that goes through it
 * checks that too.
 */
#include "shell/status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using brindle::Connection;
using brindle::Status;
using nlohmann::json;

namespace {

// The bar output must be exactly one line ending in a newline. The helper checks both before it
// parses, so each caller gets the framing check as well as the fields.
json waybar(const Status& status) {
    const std::string line = status.waybar();
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
    EXPECT_EQ('\n', line.back());
    return json::parse(line);
}

} // namespace

TEST(status, waybar_text_percentage_and_class_follow_the_strip) {
    struct Case {
        std::optional<double> pace;
        bool blocked;
        const char* text;
        std::optional<int> percentage;
        const char* tone;
    };
    // From the rows: pace below 90 is under, 90 through 110 inclusive is on, and above 110 is
    // over. Text and percentage are whole numbers clamped to 0..999. Blocked replaces the tone but
    // keeps the number. With no pace, the text is an en dash and the percentage key is absent.
    const Case cases[] = {
        {42.5, false, "43%", 43, "under"},
        // Rounded once from the summary's pace, as the strip and the bubble show it: the face's
        // tenth (43.5) would round again to 44.
        {43.46, false, "43%", 43, "under"},
        {89.9, false, "90%", 90, "under"},
        {90, false, "90%", 90, "on"},
        {110, false, "110%", 110, "on"},
        {110.1, false, "110%", 110, "over"},
        {1234.5, false, "999%", 999, "over"},
        {-3, false, "0%", 0, "under"},
        {116, true, "116%", 116, "blocked"},
        {std::nullopt, true, "–", std::nullopt, "blocked"},
        {std::nullopt, false, "–", std::nullopt, "none"},
    };
    // A fresh Status per row, so no field set for one case carries into the next.
    for (const Case& c : cases) {
        Status s;
        s.connection = Connection::live;
        brindle::Summary summary;
        summary.pace = c.pace;
        summary.blocked = c.blocked;
        s.face = brindle::Face(summary, false);
        const json line = waybar(s);
        // Labels each failure with the pace, or with "no pace" for the two rows without one.
        const std::string what = c.pace ? std::to_string(*c.pace) : "no pace";
        EXPECT_EQ(c.text, line["text"]) << what;
        if (c.percentage)
            EXPECT_EQ(*c.percentage, line["percentage"]) << what;
        else
            EXPECT_FALSE(line.contains("percentage")) << what;
        // class is a JSON array, so the expected tone is wrapped as a one-element array.
        EXPECT_EQ((json{c.tone}), line["class"]) << what;
    }
}

// Offline adds a second class after the tone. The failure text reaches the tooltip with <, > and &
// turned into entities.
TEST(status, waybar_marks_a_proxy_that_does_not_answer_and_escapes_markup) {
    Status s;
    s.connection = Connection::offline;
    s.failure = "<refused> & gone";
    const json line = waybar(s);
    EXPECT_EQ((json{"none", "offline"}), line["class"]);
    const std::string tooltip = line["tooltip"];
    EXPECT_TRUE(tooltip.starts_with("Proxy: offline (&lt;refused&gt; &amp; gone)\nDaily pace: –\n"))
        << tooltip;
    // text() keeps its final newline; the tooltip must not end in one.
    EXPECT_EQ('\n', s.text().back());
    EXPECT_NE('\n', tooltip.back());
}

// A day off shows "Off" with class off in the bar and a "Day off" line at the top of the text,
// while the week line reads as usual. runsOutAt in the JSON is null until the Summary carries one.
TEST(status, a_day_off_says_so_everywhere_with_the_week_as_usual) {
    Status s;
    s.connection = Connection::live;
    s.schedule = "workDays";
    s.runsOut = "At today's rate the week runs out tomorrow 08:30, 1d 0h before it starts over.";
    brindle::Summary summary;
    summary.accounts.resize(1);
    summary.dayOff = true;
    summary.week = brindle::Pool{60, 1, 0, std::nullopt};
    summary.evenRemaining = 55;
    s.summary = summary;
    s.face = brindle::Face(summary, false);

    // Compares only what comes before the first double space, so the rows after it are left out.
    // The Pool built with 60 shows as 40% used.
    EXPECT_EQ("Day off\n"
              "Week: 40% used, on pace so far\n"
              "At today's rate the week runs out tomorrow 08:30, 1d 0h before it starts over.\n"
              "Day off. What you use today comes out of the days ahead.\n",
              s.text().substr(0, s.text().find("  ")));
    const json line = waybar(s);
    EXPECT_EQ("Off", line["text"]);
    EXPECT_EQ((json{"off"}), line["class"]);
    const json out = json::parse(s.json());
    EXPECT_EQ("workDays", out["schedule"]);
    EXPECT_EQ(true, out["dayOff"]);
    EXPECT_EQ(nullptr, out["runsOutAt"]);
    // runsOutAt is in epoch seconds. Once set, json() writes it as a UTC ISO-8601 string ending in
    // Z.
    summary.runsOutAt = 1'800'000'000;
    s.summary = summary;
    EXPECT_EQ("2027-01-15T08:00:00Z", json::parse(s.json())["runsOutAt"]);

    // A block is still the louder news.
    summary.blocked = true;
    s.face = brindle::Face(summary, false);
    EXPECT_EQ((json{"blocked"}), waybar(s)["class"]);
}

TEST(status, last_numbers_foretell_nothing) {
    // The proxy stopped answering at 00:00; the projection it gave runs out at 00:12, and
    // it is 00:13:59 now.
    Status s;
    s.connection = Connection::offline;
    s.stale = true;
    // now is 119 seconds past runsOutAt (839 − 720), so the projection already lies in the past.
    s.now = 1'800'000'000 + 839;
    s.runsOut = "At today's rate the week runs out today 00:12, 3d 23h before it starts over.";
    brindle::Summary summary;
    summary.accounts.resize(1);
    summary.pace = 150;
    summary.week = brindle::Pool{60, 1, 0, std::nullopt};
    summary.runsOutAt = 1'800'000'000 + 720;
    s.summary = summary;
    s.face = brindle::Face(summary, true);
    // The phrase "runs out" appears only through s.runsOut. Its absence from all three outputs
    // shows that the sentence is dropped, not reworded.
    for (const std::string& out : {s.text(), s.line(), waybar(s)["tooltip"].get<std::string>()})
        EXPECT_EQ(std::string::npos, out.find("runs out")) << out;
    EXPECT_EQ(nullptr, json::parse(s.json())["runsOutAt"]);

    // Live again, the same figures foretell.
    s.connection = Connection::live;
    s.stale = false;
    EXPECT_NE(std::string::npos, s.text().find("runs out today 00:12")) << s.text();
    EXPECT_EQ("2027-01-15T08:12:00Z", json::parse(s.json())["runsOutAt"]);
}

// From the rows: multi-byte UTF-8, the no-break space and symbols pass unchanged. ESC, BEL, DEL
// and other C0 controls are removed. Newline, carriage return and tab each become one space. C1
// controls are removed in both UTF-8 and single-byte form. Malformed, overlong, out-of-range and
// truncated sequences are dropped whole, with the ASCII around them kept.
TEST(status, printable_keeps_text_and_drops_what_steers_a_terminal) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"me@example.com · 40% – ünïcödé 😀", "me@example.com · 40% – ünïcödé 😀"},
        {"\x1b]0;owned\x07title", "]0;ownedtitle"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},
        {"a\x7f\x01\x1f" "b", "ab"},
        {"two\nlines\r\tand a tab", "two lines  and a tab"},
        // C1 controls as UTF-8 (CSI, NEL, OSC, ST) and as lone bytes
        {"\xc2\x9b" "2J\xc2\x85\xc2\x9d" "0;x\xc2\x9c" "end", "2J0;xend"},
        {"\x9b" "2J\x9d\x80", "2J"},
        // Broken, overlong and out-of-range sequences: an overlong CSI is no way around
        {"\xe0\x82\x9b" "x\xc1\x9b" "y\xf8\x88\x80\x80\x80" "z\xed\xa0\x80" "w\xc3", "xyzw"},
        {"\xc2\xa0no-break\xc2\xa9", "\xc2\xa0no-break\xc2\xa9"},
    };
    // PrintToString shows the input with its raw bytes escaped, so a failure message does not
    // itself drive the terminal.
    for (const Case& c : cases)
        EXPECT_EQ(c.out, brindle::printable(c.in)) << testing::PrintToString(c.in);
}

// Every outside string (failure, account name, provider, error) is filtered in both text() and
// line(): no ESC, BEL or C1 byte survives in raw or UTF-8 form, and the embedded newline becomes a
// space.
TEST(status, text_lines_carry_no_control_characters_from_outside) {
    const std::string hostile = "\x1b]0;owned\x07\x1b[31mred\xc2\x9b" "2J\x9b\nnext";
    Status s;
    s.connection = Connection::offline;
    s.failure = hostile;
    brindle::Summary summary;
    brindle::AccountSummary row;
    row.id = "a";
    row.name = hostile;
    row.provider = hostile;
    row.error = hostile;
    summary.accounts.push_back(row);
    s.summary = summary;
    for (const std::string& out : {s.text(), s.line()}) {
        SCOPED_TRACE(testing::PrintToString(out));
        for (const char* control : {"\x1b", "\x07", "\x9b", "\xc2\x9b"})
            EXPECT_EQ(std::string::npos, out.find(control)) << testing::PrintToString(control);
        // The words stay, the break between them a space.
        EXPECT_NE(std::string::npos, out.find("]0;owned[31mred2J next")) << out;
    }
    // Only the lines' own breaks: the offline line, the pace, the advice, the account.
    const std::string text = s.text();
    const std::string line = s.line();
    // If the embedded newline survived, each count would grow once for every field that carries
    // it.
    EXPECT_EQ(4, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
}
