/*
 * Checks how CommandLine::parse turns an argument list into flags and values, and how it reports
 * what it cannot follow. It covers how repeated options resolve and which options imply others. It
 * also checks that matching is exact and that Qt's own options pass through with their values. Two
 * static helpers are tested as well: parseSize, which falls back to 512, and statusFormat. The
 * help text from usage() is checked against the parser, so each listed option must be one the
 * parser accepts.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <gtest/gtest.h>

using brindle::CommandLine;

TEST(command_line, options_and_values) {
    // "--demo" appears twice; only "ok" is kept, so a later repeat neither overrides the value nor
    // lands in unknown.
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
    // Only "--connect" is given, yet open comes out true.
    const CommandLine c = CommandLine::parse({"--connect", "claude"});
    EXPECT_EQ("claude", c.connect);
    EXPECT_TRUE(c.open);
}

TEST(command_line, a_value_option_at_the_end_is_ignored) {
    // "--demo" has no following word, so it stays unset rather than failing. A bare "--connect"
    // does not set open either, so the implication needs a value.
    const CommandLine c = CommandLine::parse({"--open", "--demo"});
    EXPECT_FALSE(c.demo);
    EXPECT_TRUE(c.open);
    EXPECT_FALSE(CommandLine::parse({"--connect"}).open);
}

TEST(command_line, matching_is_exact) {
    // Case, a single dash and the "=value" form all miss, and each such word is kept verbatim, in
    // order, in unknown.
    const CommandLine c = CommandLine::parse({"--OPEN", "--demo=ok", "-slow"});
    EXPECT_FALSE(c.open);
    EXPECT_FALSE(c.demo);
    EXPECT_FALSE(c.slow);
    EXPECT_EQ(QStringList({"--OPEN", "--demo=ok", "-slow"}), c.unknown);
}

TEST(command_line, icon_size) {
    // Only plain decimal text is accepted, with an optional sign. Empty text, letters, inner
    // spaces, hex and values past int range all give 512. "-3" passes through as -3.
    const std::pair<const char*, int> cases[] = {{"64", 64},    {"+64", 64},         {"-3", -3},
                                                 {"", 512},     {"big", 512},        {"6 4", 512},
                                                 {"0x40", 512}, {"99999999999", 512}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(size, CommandLine::parseSize(text)) << text;
    EXPECT_EQ(512, CommandLine::parse({"--render-icon", "/tmp/i.png", "--size", "wide"}).size);
    EXPECT_EQ(512, CommandLine::parse({"--render-icon", "/tmp/i.png"}).size);
    // "--size" is honoured even when it comes before "--render-icon", so the order of the two does
    // not matter.
    EXPECT_EQ(128, CommandLine::parse({"--size", "128", "--render-icon", "i.png"}).size);
}

TEST(command_line, status_and_snapshot) {
    const CommandLine c = CommandLine::parse({"--status", "--json", "--snapshot", "out.png"});
    EXPECT_TRUE(c.status);
    EXPECT_TRUE(c.json);
    EXPECT_EQ("out.png", c.snapshot);
}

TEST(command_line, status_formats) {
    // An explicit "--format" beats "--json" whatever their order. A second "--format" is ignored,
    // like other repeated value options.
    const std::pair<QStringList, const char*> cases[] = {
        {{"--status"}, "text"},
        {{"--status", "--json"}, "json"},
        {{"--status", "--format", "waybar"}, "waybar"},
        {{"--status", "--format", "text", "--json"}, "text"},
        {{"--format", "json", "--format", "waybar"}, "json"},
    };
    for (const auto& [args, format] : cases)
        EXPECT_EQ(format, CommandLine::parse(args).statusFormat()) << args.join(' ').toStdString();
}

TEST(command_line, what_it_cannot_follow_is_named_in_one_line) {
    // problem() is empty when all is well and otherwise names only the first word it could not
    // follow. Provider names are matched case-sensitively.
    const std::pair<QStringList, const char*> cases[] = {
        {{"--bogus"}, "brindle: unknown option --bogus; see brindle --help"},
        {{"--open", "-x", "--nope"}, "brindle: unknown option -x; see brindle --help"},
        {{"stray"}, "brindle: unexpected argument stray; see brindle --help"},
        // The value is taken, so what follows it stands alone.
        {{"--snapshot", "--demo", "ok"}, "brindle: unexpected argument ok; see brindle --help"},
        {{"--status", "--format", "yaml"},
         "brindle: unknown format yaml for --status; try text, json or waybar"},
        {{"--connect", "../x"},
         "brindle: unknown provider ../x for --connect; try codex or claude"},
        {{"--connect", "Claude"},
         "brindle: unknown provider Claude for --connect; try codex or claude"},
        {{"--connect", "claude"}, ""},
        {{"--open"}, ""},
        {{"--format"}, ""},
    };
    for (const auto& [args, problem] : cases)
        EXPECT_EQ(problem, CommandLine::parse(args).problem()) << args.join(' ').toStdString();
}

TEST(command_line, qt_options_pass_with_their_values) {
    // Qt's options are consumed together with their values, in both one-dash and two-dash
    // spellings and in the "-name=value" form. "-platform" and "--display" also keep their values.
    const CommandLine c = CommandLine::parse(
        {"-platform", "offscreen", "--open", "--display", ":3", "-reverse", "-style=fusion",
         "-qmljsdebugger=port:1234", "-name", "strip", "--platformtheme", "gtk3", "--toggle"});
    EXPECT_TRUE(c.unknown.isEmpty()) << c.unknown.join(' ').toStdString();
    EXPECT_EQ("offscreen", c.platform);
    EXPECT_EQ(":3", c.display);
    EXPECT_TRUE(c.open);
    EXPECT_TRUE(c.toggle);
    EXPECT_FALSE(CommandLine::parse({"--open"}).platform);
}

TEST(command_line, help_lists_every_option_on_a_line_of_its_own) {
    const QStringList lines = CommandLine::usage().split('\n');
    const char* options[] = {"--demo",        "--open",   "--connect", "--toggle",
                             "--light",       "--dark",   "--slow",    "--cycle",
                             "--status",      "--format", "--json",    "--snapshot",
                             "--render-icon", "--size",   "--help",    "--version"};
    for (const char* option : options) {
        const auto listed = std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
            // An option counts as listed only on a line that starts with two spaces and the
            // option, followed by a space. Each option must appear exactly once.
            return line.startsWith(QStringLiteral("  ") + option + QLatin1Char(' '));
        });
        EXPECT_EQ(1, listed) << option;
    }
    // … and each one listed is one the parser knows.
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("  -")))
            continue;
        // The first word of each indented option line is taken as the option name.
        const QString option = line.trimmed().section(' ', 0, 0);
        EXPECT_TRUE(CommandLine::parse({option}).unknown.isEmpty()) << line.toStdString();
    }
    EXPECT_TRUE(CommandLine::versionLine().startsWith("Brindle "));
}
