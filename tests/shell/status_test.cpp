#include "shell/status.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using brindle::Connection;
using brindle::Status;
using nlohmann::json;

namespace {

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
    for (const Case& c : cases) {
        Status s;
        s.connection = Connection::live;
        brindle::Summary summary;
        summary.pace = c.pace;
        summary.blocked = c.blocked;
        s.face = brindle::Face(summary, false);
        const json line = waybar(s);
        const std::string what = c.pace ? std::to_string(*c.pace) : "no pace";
        EXPECT_EQ(c.text, line["text"]) << what;
        if (c.percentage)
            EXPECT_EQ(*c.percentage, line["percentage"]) << what;
        else
            EXPECT_FALSE(line.contains("percentage")) << what;
        EXPECT_EQ((json{c.tone}), line["class"]) << what;
    }
}

TEST(status, waybar_marks_a_proxy_that_does_not_answer_and_escapes_markup) {
    Status s;
    s.connection = Connection::offline;
    s.failure = "<refused> & gone";
    const json line = waybar(s);
    EXPECT_EQ((json{"none", "offline"}), line["class"]);
    const std::string tooltip = line["tooltip"];
    EXPECT_TRUE(tooltip.starts_with("Proxy: offline (&lt;refused&gt; &amp; gone)\nDaily pace: –\n"))
        << tooltip;
    EXPECT_EQ('\n', s.text().back());
    EXPECT_NE('\n', tooltip.back());
}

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
    s.now = 1'800'000'000 + 839;
    s.runsOut = "At today's rate the week runs out today 00:12, 3d 23h before it starts over.";
    brindle::Summary summary;
    summary.accounts.resize(1);
    summary.pace = 150;
    summary.week = brindle::Pool{60, 1, 0, std::nullopt};
    summary.runsOutAt = 1'800'000'000 + 720;
    s.summary = summary;
    s.face = brindle::Face(summary, true);
    for (const std::string& out : {s.text(), s.line(), waybar(s)["tooltip"].get<std::string>()})
        EXPECT_EQ(std::string::npos, out.find("runs out")) << out;
    EXPECT_EQ(nullptr, json::parse(s.json())["runsOutAt"]);

    // Live again, the same figures foretell.
    s.connection = Connection::live;
    s.stale = false;
    EXPECT_NE(std::string::npos, s.text().find("runs out today 00:12")) << s.text();
    EXPECT_EQ("2027-01-15T08:12:00Z", json::parse(s.json())["runsOutAt"]);
}
