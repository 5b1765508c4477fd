/*
 * Checks that CommandLine::parse and parseSize read argument lists as follows. Flags are matched
 * only by their exact spelling, and a value option takes the argument after it, with its first
 * occurrence winning. --connect also sets open. A size that is empty, not wholly a signed decimal
 * number, or too large for an int falls back to 512.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

using brindle::CommandLine;

TEST(command_line, options_and_values) {
    const CommandLine c = CommandLine::parse(
        {"--demo", "ok", "--slow", "--light", "--dark", "--cycle", "--demo", "low"});
    EXPECT_EQ("ok", c.demo) << "the first occurrence gives the value";
    EXPECT_TRUE(c.slow);
    EXPECT_TRUE(c.light);
    EXPECT_TRUE(c.dark);
    EXPECT_TRUE(c.cycle);
    EXPECT_FALSE(c.open);
    EXPECT_FALSE(c.renderIcon);
}

TEST(command_line, connect_implies_open) {
    const CommandLine c = CommandLine::parse({"--connect", "claude"});
    EXPECT_EQ("claude", c.connect);
    EXPECT_TRUE(c.open);
}

TEST(command_line, a_value_option_at_the_end_is_ignored) {
    // A trailing value option with nothing after it is dropped whole: demo stays empty here, and a
    // lone "--connect" does not set open either.
    const CommandLine c = CommandLine::parse({"--open", "--demo"});
    EXPECT_FALSE(c.demo);
    EXPECT_TRUE(c.open);
    EXPECT_FALSE(CommandLine::parse({"--connect"}).open);
}

TEST(command_line, matching_is_exact) {
    const CommandLine c = CommandLine::parse({"--OPEN", "--demo=ok", "-slow"});
    EXPECT_FALSE(c.open);
    EXPECT_FALSE(c.demo);
    EXPECT_FALSE(c.slow);
}

TEST(command_line, icon_size) {
    const std::pair<const char*, int> cases[] = {
        {"64", 64}, {"+64", 64}, {"-3", -3}, {"", 512}, {"big", 512}, {"6 4", 512}, {"0x40", 512},
        {"99999999999", 512}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(size, CommandLine::parseSize(text)) << text;
    EXPECT_EQ(512, CommandLine::parse({"--render-icon", "/tmp/i.png", "--size", "wide"}).size);
    EXPECT_EQ(512, CommandLine::parse({"--render-icon", "/tmp/i.png"}).size);
    // The order of options does not matter: --size before --render-icon still gives 128.
    EXPECT_EQ(128, CommandLine::parse({"--size", "128", "--render-icon", "i.png"}).size);
}

TEST(command_line, status_and_snapshot) {
    const CommandLine c = CommandLine::parse({"--status", "--json", "--snapshot", "out.png"});
    EXPECT_TRUE(c.status);
    EXPECT_TRUE(c.json);
    EXPECT_EQ("out.png", c.snapshot);
}
