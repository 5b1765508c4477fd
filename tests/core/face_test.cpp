/*
 * Checks Face, the compact view built from an optional Summary and a staleness flag: the status
 * mark and its tint, the week's pace band, rounded figures, figure strings and the tooltip. Face
 * keeps only what it shows, so summaries differing elsewhere give equal faces, while staleness
 * always counts.
 */
#include "core/face.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace brindle;

namespace {

// The only field set is a week pool with the given remaining percent; use is 100 minus that.
Summary withWeek(double remaining) {
    Summary s;
    s.week = Pool{remaining, 2, 0, std::nullopt};
    return s;
}

} // namespace

TEST(face, without_a_summary) {
    const Face face(std::nullopt, false);
    EXPECT_EQ(Face(), face);
    EXPECT_EQ(std::nullopt, face.pace);
    EXPECT_EQ(std::nullopt, face.week);
    EXPECT_EQ(Pace::on, face.weekPace);
    EXPECT_FALSE(face.blocked);
    EXPECT_EQ(std::nullopt, face.mark);

    const Face stale(std::nullopt, true);
    EXPECT_TRUE(stale.stale);
    EXPECT_EQ(std::nullopt, stale.mark); // nothing polled yet, nothing to mark
}

TEST(face, mark_table_first_match_wins) {
    struct Case {
        const char* what;
        bool week;
        bool stale;
        int signedOut;
        int renewSoon;
        bool blocked;
        std::optional<std::string> mark;
        std::optional<std::string> tint;
    };
    // Marks are tried in order: stale, any signed-out account, renewals due, a block, otherwise
    // none. Without a week pool the stale and signed-out marks still show, and blocked is copied
    // through either way.
    const Case cases[] = {
        {"no weekly pool, stale", false, true, 1, 1, true, "bolt.slash.fill", "gray"},
        {"no weekly pool, all signed out", false, false, 2, 0, false, "exclamationmark", "red"},
        {"no weekly pool, all well", false, false, 0, 0, false, {}, {}},
        {"stale wins", true, true, 1, 1, true, "bolt.slash.fill", "gray"},
        {"signed out", true, false, 1, 1, true, "exclamationmark", "red"},
        {"renew soon", true, false, 0, 1, true, "clock.fill", "orange"},
        {"blocked", true, false, 0, 0, true, "pause.fill", "orange"},
        {"all well", true, false, 0, 0, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Summary s = c.week ? withWeek(50) : Summary();
        s.signedOut = c.signedOut;
        s.renewSoon = c.renewSoon;
        s.blocked = c.blocked;
        const Face face(s, c.stale);
        EXPECT_EQ(c.mark, face.mark);
        EXPECT_EQ(c.tint, face.markTint);
        EXPECT_EQ(c.stale, face.stale);
        EXPECT_EQ(c.blocked, face.blocked);
    }
}

TEST(face, week_pace_band_of_seven_points) {
    struct Case {
        const char* what;
        double remaining;
        std::optional<double> evenRemaining;
        Pace pace;
    };
    // Used 50 throughout; even use is 100 − evenRemaining.
    const Case cases[] = {
        {"7 above", 50, 57, Pace::on},
        {"7.01 above", 50, 57.01, Pace::over},
        {"7 below", 50, 43, Pace::on},
        {"7.01 below", 50, 42.99, Pace::under},
        {"no even figure", 0, std::nullopt, Pace::on},
    };
    // Against 50 used, a gap of exactly 7 points stays on pace and 7.01 crosses into over or
    // under. A summary with no week pool stays on pace even when it carries an even figure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Summary s = withWeek(c.remaining);
        s.evenRemaining = c.evenRemaining;
        EXPECT_EQ(c.pace, Face(s, false).weekPace);
    }
    Summary noWeek;
    noWeek.evenRemaining = 0;
    EXPECT_EQ(Pace::on, Face(noWeek, false).weekPace);
}

TEST(face, rounds_to_tenths_halves_away_from_zero) {
    struct Case {
        double pace;
        double rounded;
    };
    // Halves round away from zero: 12.25 gives 12.3 and −0.05 gives −0.1. The week figure is use,
    // so 100 − 66.66 = 33.34 gives 33.3.
    const Case cases[] = {{12.25, 12.3}, {-0.05, -0.1}, {99.94, 99.9}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pace);
        Summary s = withWeek(50);
        s.pace = c.pace;
        EXPECT_EQ(c.rounded, Face(s, false).pace);
    }
    EXPECT_EQ(33.3, Face(withWeek(66.66), false).week);
    EXPECT_EQ(std::nullopt, Face(withWeek(50), false).pace);
    EXPECT_EQ(std::nullopt, Face(Summary(), false).week);
}

TEST(face, ignores_what_it_does_not_show) {
    Summary a = withWeek(40);
    // 80.01 and 79.99 both round to 80.0, so the pace differs in the summary but not in the face.
    a.pace = 80.01;
    Summary b = a;
    b.tokensToday = 1e6;
    b.counts["codex"] = 3;
    b.accounts.resize(2);
    b.pace = 79.99;
    b.week->count = 7;
    b.shortPool = Pool{10, 1, 0, std::nullopt};
    EXPECT_NE(a, b);
    EXPECT_EQ(Face(a, false), Face(b, false));
    EXPECT_NE(Face(a, false), Face(a, true));
}

// The strip's figures are rounded once from the summary, as the bubble rounds them: rounding the
// tenth again would turn 41.46 into 41.5 and then 42.
TEST(face, figures_round_once_from_the_summary) {
    struct Case {
        double pace;
        double used;
        const char* paceFigure;
        const char* weekFigure;
    };
    // Pace shows whole percent from 0 to 999. Week use of 0.3 shows "<1", and 99.6 shows ">99"
    // rather than rounding up to a full week, while 99.46 shows 99. 109.45 rounds straight to 109,
    // where a tenth first would give 109.5 and then 110.
    const Case cases[] = {
        {41.46, 41.46, "41", "41"},   {41.5, 41.5, "42", "42"},   {99.46, 99.46, "99", "99"},
        {0.3, 0.3, "0", "<1"},        {-2, 0, "0", "0"},          {1234.5, 100, "999", "100"},
        {109.45, 99.6, "109", ">99"}, {12.25, 12.25, "12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pace);
        Summary s = withWeek(100 - c.used);
        s.pace = c.pace;
        const Face face(s, false);
        EXPECT_EQ(c.paceFigure, face.paceFigure);
        EXPECT_EQ(c.weekFigure, face.weekFigure);
    }
    // With no pace or no week pool, the figure string is empty rather than 0.
    EXPECT_EQ("", Face(withWeek(50), false).paceFigure);
    EXPECT_EQ("", Face(Summary(), false).weekFigure);
}

TEST(face, tip_tells_the_figures_as_shown_and_says_when_they_are_old) {
    struct Case {
        const char* what;
        std::optional<double> pace;
        bool dayOff;
        bool withWeek;
        bool stale;
        const char* tip;
    };
    // With no week pool the tip is empty even when a pace is set. Otherwise it names the pace
    // figure (capped at 999) and the pace word, or says "Day off". When stale, it prefixes the
    // not-answering sentence, which is the whole tip when there is nothing to show.
    const Case cases[] = {
        {"no week", 80, false, false, false, ""},
        {"live", 87.4, false, true, false, "Daily pace 87%, under pace. Week 40% used."},
        {"past the figure's cap", 1317, false, true, false,
         "Daily pace 999%, over pace. Week 40% used."},
        {"day off", 0, true, true, false, "Day off. Week 40% used."},
        {"old", 104, false, true, true,
         "The proxy is not answering; these are its last numbers. Daily pace 104%, on pace. "
         "Week 40% used."},
        {"old, nothing to show", std::nullopt, false, false, true,
         "The proxy is not answering."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Summary s = c.withWeek ? withWeek(60) : Summary{};
        s.pace = c.pace;
        s.dayOff = c.dayOff;
        EXPECT_EQ(c.tip, Face(s, c.stale).tip());
    }
}
