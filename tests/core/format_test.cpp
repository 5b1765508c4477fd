#include <gtest/gtest.h>

#include "core/format.h"
#include "core/wire.h"
#include "support/time_fixtures.h"

using namespace brindle;

namespace {

// ICU's spacing differs between versions (a narrow no-break space before "PM" from version 72
// on, a plain one before): the tests compare the words, with every kind of space made plain.
std::string plain(std::string text) {
    for (const std::string wide : {"\u202f", "\u00a0"})
        for (auto at = text.find(wide); at != std::string::npos; at = text.find(wide, at))
            text.replace(at, wide.size(), " ");
    return text;
}

} // namespace

TEST(fmt, percent) {
    const std::pair<double, const char*> cases[] = {
        {0.4, "<1%"}, {0, "0%"},      {0.5, "1%"},      {42.49, "42%"}, {99.4, "99%"},
        {99.6, ">99%"}, {100, "100%"}, {130, "130%"},   {-3.5, "-4%"},  {-0.2, "0%"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::percent(x)) << x;
}

TEST(fmt, money) {
    const std::pair<double, const char*> cases[] = {
        {0.004, "$0"},  {-5, "$0"},       {0.005, "$0.01"}, {3.07, "$3.07"},
        {9.999, "$10.00"}, {10, "$10"},   {999.4, "$999"},  {999.5, "$1K"},
        {1234, "$1.23K"}, {2.5e6, "$2.5M"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::money(x)) << x;
}

TEST(fmt, tokens) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},        {-9, "0"},        {999, "999"},     {999.4, "999"},
        {999.5, "1K"},   {1500, "1.5K"},   {12345, "12.3K"}, {99950, "100K"},
        {150000, "150K"}, {999600, "1M"},  {2e6, "2M"},      {1.05e9, "1.05B"},
        {3.2e12, "3.2T"}, {5e15, "5000T"}};
    for (const auto& [x, text] : cases)
        EXPECT_EQ(text, Fmt::tokens(x)) << x;
}

TEST(fmt, until) {
    const Instant now = 1'800'000'000;
    const std::pair<double, const char*> cases[] = {
        {30, "<1m"},    {-500, "<1m"},     {59.4, "<1m"},     {60, "1m"},
        {3599, "59m"},  {3600, "1h 00m"},  {3 * 3600 + 300, "3h 05m"},
        {86399, "23h 59m"}, {86400, "1d 0h"}, {2 * 86400 + 5 * 3600 + 59, "2d 5h"}};
    for (const auto& [delta, text] : cases)
        EXPECT_EQ(text, Fmt::until(now + delta, now)) << delta;
}

TEST(fmt, hour_is_compact_or_has_minutes) {
    const Calendar us("America/New_York", "en_US");
    const Calendar de("Europe/Berlin", "de_DE");
    const Instant t = at("2026-12-12T20:00:00Z");
    EXPECT_EQ("3PM", Fmt::hour(t, us, "en_US"));
    const Calendar gb("Europe/London", "en_GB");
    EXPECT_EQ("20:00", Fmt::hour(t, gb, "en_GB"));
    // German's hour carries a word, so it is compacted like "3 PM".
    EXPECT_EQ("21Uhr", Fmt::hour(t, de, "de_DE"));
}

TEST(fmt, short_reset) {
    const Calendar us("America/New_York", "en_US");
    const Instant now = at("2026-12-12T12:00:00Z");
    EXPECT_EQ("5h 00m", Fmt::shortReset(now + 5 * 3600, now, us, "en_US"));
    EXPECT_EQ("Tue 3PM", Fmt::shortReset(at("2026-12-15T20:00:00Z"), now, us, "en_US"));
}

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
    EXPECT_EQ("tomorrow 08:00", Fmt::when(at("2026-03-30T08:00:00+02:00"),
                                          at("2026-03-29T00:30:00+01:00"), de, "de_DE"));
}

TEST(fmt, skeletons_follow_the_locale) {
    const Instant t = at("2026-12-12T12:00:00Z");
    const Calendar utc("UTC", "en_US");
    EXPECT_EQ("Sat, Dec 12", Fmt::day(t, utc, "en_US"));
    EXPECT_EQ("Sa., 12. Dez.", Fmt::day(t, utc, "de_DE"));
    EXPECT_EQ("December", Fmt::format(t, "MMMM", utc, "en_US"));
    EXPECT_EQ("Dezember", Fmt::format(t, "MMMM", utc, "de_DE"));
}
