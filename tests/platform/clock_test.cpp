#include "platform/clock.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

using namespace brindle;

// The time locale decides the week's first day and the clock, as the C library reads it:
// LC_ALL over LC_TIME over LANG. The words stay English whatever the region.
TEST(clock, the_locale_follows_lc_time) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* locale;
        int firstWeekday;
    };
    const Case cases[] = {
        {"", "en_GB.UTF-8", "en_US.UTF-8", "en_GB", 2},
        {"", "", "en_US.UTF-8", "en_US", 1},
        {"", "de_DE.UTF-8", "en_US.UTF-8", "en_DE", 2},
        {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "en_JP", 1},
        {"", "", "", "en_US", 1},
        {"", "C.UTF-8", "en_GB.UTF-8", "en_US", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.all) + " / " + c.time + " / " + c.lang);
        const test::EnvGuard all("LC_ALL", c.all);
        const test::EnvGuard time("LC_TIME", c.time);
        const test::EnvGuard lang("LANG", c.lang);
        EXPECT_EQ(c.locale, currentLocale());
        EXPECT_EQ(c.firstWeekday, currentCalendar().firstWeekday());
    }
}
