/*
 * Checks Fmt's text formatters against tables of inputs and expected strings: percentages, dollar
 * amounts, token counts, countdowns, and dates and times drawn through a Calendar and a locale
 * name. The locale tests first turn a system locale string into the interface locale with
 * Fmt::interfaceLocale, build a Calendar from that locale, and pass both to the formatters.
 * plain() flattens special spaces in the output before it is compared. One test compiles a
 * comma-decimal locale on disk and switches LC_NUMERIC to it, then restores the C locale and the
 * environment before it asserts.
 */
#include "core/format.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brindle;

namespace {

// ICU's spacing differs between versions (a narrow no-break space before "PM" from version 72
// on, a plain one before): the tests compare the words, with every kind of space made plain.
std::string plain(std::string text) {
    // The search resumes at the spot just replaced. The single plain space written there cannot
    // match either multibyte sequence, so each occurrence is replaced once and the loop ends.
    for (const std::string wide : {"\u202f", "\u00a0"})
        for (auto at = text.find(wide); at != std::string::npos; at = text.find(wide, at))
            text.replace(at, wide.size(), " ");
    return text;
}

} // namespace

// Values round to whole percent, with half rounding away from zero (0.5 gives "1%", -3.5 gives
// "-4%"). Two labels mark the edges: a positive value that would round to 0 reads "<1%" (0.4), and
// one that would round to 100 without reaching it reads ">99%" (99.6). Exact 0 and a negative that
// rounds to 0 (-0.2) both read "0%". Values above 100 stay as they are (130).
TEST(fmt, percent) {
    const std::pair<double, const char*> cases[] = {
        {0.4, "<1%"}, {0, "0%"},      {0.5, "1%"},      {42.49, "42%"}, {99.4, "99%"},
        {99.6, ">99%"}, {100, "100%"}, {130, "130%"},   {-3.5, "-4%"},  {-0.2, "0%"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::percent(x)) << x;
}

// Amounts under half a cent, and negative amounts, read "$0". Below 10 dollars two decimals are
// kept, even when rounding reaches ten (9.999 gives "$10.00"). From 10 on, whole dollars are shown
// until the rounded value reaches 1000 (999.5 gives "$1K"). Above that, the table expects up to
// three significant digits with trailing zeros dropped (1234 gives "$1.23K", 2.5e6 gives "$2.5M").
TEST(fmt, money) {
    const std::pair<double, const char*> cases[] = {
        {0.004, "$0"},  {-5, "$0"},       {0.005, "$0.01"}, {3.07, "$3.07"},
        {9.999, "$10.00"}, {10, "$10"},   {999.4, "$999"},  {999.5, "$1K"},
        {1234, "$1.23K"}, {2.5e6, "$2.5M"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::money(x)) << x;
}

// Negative counts read "0". A value switches unit once its rounded figure reaches 1000 of the
// lower unit: 999.5 gives "1K", and 999600 would be "999.6K", which rounds to 1000K and so becomes
// "1M". There are three significant digits at most (12345 gives "12.3K", 99950 gives "100K"). T is
// the last unit, so 5e15 reads "5000T".
TEST(fmt, tokens) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},        {-9, "0"},        {999, "999"},     {999.4, "999"},
        {999.5, "1K"},   {1500, "1.5K"},   {12345, "12.3K"}, {99950, "100K"},
        {150000, "150K"}, {999600, "1M"},  {2e6, "2M"},      {1.05e9, "1.05B"},
        {3.2e12, "3.2T"}, {5e15, "5000T"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::tokens(x)) << x;
}

// Countdowns are truncated, never rounded up: 59.4 s and any past instant read "<1m", and 3599 s
// reads "59m". From an hour on, minutes get two digits ("1h 00m"). From a day on, only days and
// hours show, so 2 days 5 h 59 s reads "2d 5h".
TEST(fmt, until) {
    const Instant now = 1'800'000'000;
    const std::pair<double, const char*> cases[] = {
        {30, "<1m"},    {-500, "<1m"},     {59.4, "<1m"},     {60, "1m"},
        {3599, "59m"},  {3600, "1h 00m"},  {3 * 3600 + 300, "3h 05m"},
        {86399, "23h 59m"}, {86400, "1d 0h"}, {2 * 86400 + 5 * 3600 + 59, "2d 5h"}};
    for (const auto& [delta, text] : cases)
        EXPECT_EQ(text, Fmt::until(now + delta, now)) << delta;
}

// The user's time locale, the one the texts are formatted in, and a reset on Tuesday
// 2026-12-15 at 15:07 as the accounts and the notices tell it.
TEST(fmt, times_keep_their_minutes_in_the_locales_own_pattern) {
    // firstWeekday is the value calendar.firstWeekday() should return: 1 for the US and Japanese
    // regions, 2 for the British and German ones.
    struct Case {
        const char* system;
        const char* used;
        const char* time;
        const char* reset;
        int firstWeekday;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "en_US", "3:07 PM", "Tue 3:07 PM", 1},
        {"en_GB.UTF-8", "en_GB", "15:07", "Tue 15:07", 2},
        {"de_DE.UTF-8", "en_DE", "15:07", "Tue 15:07", 2},
        {"ja_JP.UTF-8", "en_JP", "15:07", "Tue 15:07", 1},
    };
    const Instant t = at("2026-12-15T15:07:00Z");
    for (const Case& c : cases) {
        // Only the region of the system locale is kept, so German and Japanese systems get English
        // words with their region's 24-hour clock.
        const std::string locale = Fmt::interfaceLocale(c.system);
        EXPECT_EQ(c.used, locale) << c.system;
        const Calendar calendar("UTC", locale);
        EXPECT_EQ(c.time, plain(Fmt::hour(t, calendar, locale))) << c.system;
        EXPECT_EQ(c.reset, plain(Fmt::shortReset(t, t - 3 * day, calendar, locale))) << c.system;
        EXPECT_EQ(std::string("today ") + c.time, plain(Fmt::when(t, t - hour, calendar, locale)))
            << c.system;
        EXPECT_EQ(c.firstWeekday, calendar.firstWeekday()) << c.system;
    }
    // Formatted in the locale itself, a time keeps its minutes too (German's hour alone reads
    // "15 Uhr").
    EXPECT_EQ("15:07", Fmt::hour(t, utc, "de_DE"));
    EXPECT_EQ("15:07", Fmt::hour(t, utc, "ja_JP"));
    // Five hours until the reset reads as a countdown, in the same style as Fmt::until.
    EXPECT_EQ("5h 00m", Fmt::shortReset(t + 5 * hour, t, utc, "en_US"));
}

// While the interface is English, nothing of a second language shows: month and weekday
// names are English in every region.
TEST(fmt, every_region_reads_in_english) {
    const Instant t = at("2026-12-15T15:07:00Z");
    // The single letters start on Sunday for every region, including those whose firstWeekday is
    // 2, so the order of the symbols does not follow the grid's first column.
    const std::vector<std::string> letters{"S", "M", "T", "W", "T", "F", "S"};
    for (const char* system : {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "de_DE@euro",
                               "ja_JP.UTF-8", "fr_FR.UTF-8", "sr_RS@latin"}) {
        const std::string locale = Fmt::interfaceLocale(system);
        const Calendar calendar("UTC", locale);
        EXPECT_EQ("December", Fmt::format(t, "MMMM", calendar, locale)) << system;
        EXPECT_EQ(letters, calendar.veryShortWeekdaySymbols()) << system;
        // Only the weekday abbreviation is compared; the rest of the day text follows the region's
        // pattern.
        EXPECT_EQ("Tue", Fmt::day(t, calendar, locale).substr(0, 3)) << system;
    }
}

// The table shows the mapping. An encoding and a modifier are dropped. C, C.UTF-8, POSIX and the
// empty string all map to en_US. A bare language gives "en". A script is dropped (zh_Hant_TW gives
// en_TW). A lowercase region is uppercased, a three-digit region (419) is kept, and a region like
// "Y1" is dropped, leaving "en".
TEST(fmt, interface_locale_keeps_only_the_region) {
    const std::pair<const char*, const char*> cases[] = {{"de_DE.UTF-8@euro", "en_DE"},
                                                         {"en_GB", "en_GB"},
                                                         {"C", "en_US"},
                                                         {"C.UTF-8", "en_US"},
                                                         {"POSIX", "en_US"},
                                                         {"", "en_US"},
                                                         {"fr", "en"},
                                                         {"es_419.UTF-8", "en_419"},
                                                         {"zh_Hant_TW", "en_TW"},
                                                         {"de_de", "en_DE"},
                                                         {"xx_Y1", "en"}};
    for (const auto& [system, used] : cases)
        EXPECT_EQ(used, Fmt::interfaceLocale(system)) << system;
}

// Qt hands the environment's locale to the C library, whose printf writes a decimal comma
// under de_DE; the figures are English and keep their point.
TEST(fmt, numbers_keep_their_point_under_a_comma_locale) {
    // The process id in the directory name keeps concurrent runs of this test from sharing one
    // compiled locale.
    const auto dir =
        std::filesystem::temp_directory_path() / ("brindle-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string compile =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // If localedef fails, the directory is removed before skipping, so nothing is left in the temp
    // directory.
    if (std::system(compile.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no de_DE locale could be compiled";
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    // The result is kept, not asserted here, so that the locale and the environment are restored
    // before the test can stop.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (comma) {
        EXPECT_EQ("1.2B", Fmt::tokens(1.2e9));
        EXPECT_EQ("2.1K", Fmt::tokens(2100));
        EXPECT_EQ("$2.1K", Fmt::money(2100));
        EXPECT_EQ("$3.07", Fmt::money(3.07));
    }
    // LC_NUMERIC is reset to "C" before the ASSERT, because a failed ASSERT returns from the test
    // and would otherwise leave the comma locale in place for later tests.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(comma) << "the compiled de_DE locale could not be set";
}

// The first word depends on calendar days in the Calendar's zone, not on hours elapsed. The same
// local day gives "today" and the next day "tomorrow". Any other day, earlier or later, gets a
// weekday, the date and "at".
TEST(fmt, when_is_relative_to_the_local_day) {
    const Calendar us("America/New_York", "en_US");
    const Instant now = at("2026-12-12T15:00:00-05:00");
    EXPECT_EQ("today 11:30 PM",
              plain(Fmt::when(at("2026-12-12T23:30:00-05:00"), now, us, "en_US")));
    EXPECT_EQ("tomorrow 12:15 AM",
              plain(Fmt::when(at("2026-12-13T00:15:00-05:00"), now, us, "en_US")));
    EXPECT_EQ("Fri, Dec 11 at 9:00 AM",
              plain(Fmt::when(at("2026-12-11T09:00:00-05:00"), now, us, "en_US")));
    EXPECT_EQ("Tue, Dec 15 at 9:00 AM",
              plain(Fmt::when(at("2026-12-15T09:00:00-05:00"), now, us, "en_US")));

    // The day after a 23-hour day is still "tomorrow".
    const Calendar de("Europe/Berlin", "de_DE");
    // This expectation is compared without plain(): the German 24-hour pattern has no space before
    // a day period.
    EXPECT_EQ("tomorrow 08:00", Fmt::when(at("2026-03-30T08:00:00+02:00"),
                                          at("2026-03-29T00:30:00+01:00"), de, "de_DE"));
}

// The Calendar is built for en_US, but the locale argument alone decides the words and their
// order. Passing de_DE directly, not through interfaceLocale, gives German abbreviations and month
// names.
TEST(fmt, skeletons_follow_the_locale) {
    const Instant t = at("2026-12-12T12:00:00Z");
    const Calendar utc("UTC", "en_US");
    EXPECT_EQ("Sat, Dec 12", Fmt::day(t, utc, "en_US"));
    EXPECT_EQ("Sa., 12. Dez.", Fmt::day(t, utc, "de_DE"));
    EXPECT_EQ("December", Fmt::format(t, "MMMM", utc, "en_US"));
    EXPECT_EQ("Dezember", Fmt::format(t, "MMMM", utc, "de_DE"));
}
