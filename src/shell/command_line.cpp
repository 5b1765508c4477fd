/*
 * Turns the program's arguments into a CommandLine and builds the texts for problems, help and
 * version. `parse` walks the arguments once: an exact match in the option table either sets a flag
 * or takes the next argument as its value, Qt's own options are skipped (only -platform and
 * -display keep their values), and everything else is collected in `unknown`. The size is held as
 * text during the walk and converted only at the end, so only its first occurrence counts.
 * `problem`, `statusFormat` and `usage` read the parsed fields afterwards, and `usage` lists the
 * option table in its own order.
 */
#include "shell/command_line.h"

#include "core/account.h"
#include "proxy/demo.h"

#include <algorithm>
#include <array>

#ifndef BRINDLE_VERSION
#error "BRINDLE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace brindle {

namespace {

// One row of the option table. A non-null `value` marks an option that consumes the next argument,
// and its text is the placeholder --help prints after the name.
struct Option {
    const char* name;
    const char* value; // what follows it, or nullptr
    const char* help;
};

// Brindle's own options, in the order --help lists them.
const std::array kOptions{
    Option{"--demo", "NAME", "made-up accounts instead of your proxy's (see below)"},
    Option{"--open", nullptr, "open the bubble at launch, or in the Brindle already running"},
    Option{"--connect", "PROVIDER", "start a sign-in (codex or claude) and open the bubble"},
    Option{"--toggle", nullptr,
           "open or close the running Brindle's bubble; start Brindle when none runs"},
    Option{"--light", nullptr, "draw the strip and the bubble light"},
    Option{"--dark", nullptr, "draw the strip and the bubble dark (wins over --light)"},
    Option{"--slow", nullptr, "run all motion eight times slower"},
    Option{"--cycle", nullptr, "open and close the bubble over and over"},
    Option{"--status", nullptr, "print what the strip and the bubble show, then exit"},
    Option{"--format", "FORMAT", "with --status: text (the default), json or waybar"},
    Option{"--json", nullptr, "with --status: the same as --format json"},
    Option{"--follow", nullptr,
           "with --status: keep running and print a line whenever what it shows changes"},
    Option{"--snapshot", "FILE.png", "draw the strip with its bubble open into a picture"},
    Option{"--render-icon", "FILE.png", "write the application icon as PNG"},
    Option{"--size", "N", "the icon's size in pixels (512 unless given)"},
    Option{"--help", nullptr, "print this help"},
    Option{"--version", nullptr, "print the version"},
};

// Qt's own options, which QGuiApplication and its X11 platform take out of the command line:
// those followed by a value, the flags, and those written as -name=value. Qt also reads them
// with two dashes.
const std::array kQtWithValue{"platform",
                              "platformpluginpath",
                              "platformtheme",
                              "plugin",
                              "qwindowgeometry",
                              "qwindowicon",
                              "qwindowtitle",
                              "session",
                              "display",
                              "geometry",
                              "title",
                              "icon",
                              "name",
                              "style",
                              "stylesheet"};
// These take no value, so they are skipped without consuming the argument after them.
const std::array kQtFlags{"reverse", "testability", "sync", "nograb", "dograb", "widgetcount"};
// Matched as prefixes, so an argument such as "-style=fusion" or "--stylesheet=a.qss" passes to Qt
// as one argument.
const std::array kQtWithEquals{"qmljsdebugger=", "style=", "stylesheet="};

// The option's name without its dashes when it is one of Qt's; empty otherwise.
QString qtName(const QString& argument) {
    // Strips one or two leading dashes from any dashed argument, not only Qt's; the caller then
    // compares the result with Qt's lists. For example "-display" and "--display" both give
    // "display". A word without a dash gives an empty string, which matches none of the lists.
    if (!argument.startsWith(u'-'))
        return {};
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

// Exact comparison only, so "--demo=x" or "-open" return nullptr and fall through to the Qt checks
// and then to `unknown`.
const Option* brindleOption(const QString& argument) {
    for (const Option& option : kOptions) {
        if (argument == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

// "+64" gives 64, while "64px" or "" gives 512. Zero and negative numbers are returned as they
// are.
int CommandLine::parseSize(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    // QString::toInt already takes an optional sign and rejects blanks and other noise.
    return ok ? n : 512;
}

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine c;
    // Kept as text so that `first` applies to it like the other values; it is converted after the
    // loop.
    std::optional<QString> size;
    // Each option keeps the value of its first occurrence.
    const auto first = [](std::optional<QString>& field, const QString& value) {
        if (!field)
            field = value;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (const Option* option = brindleOption(arg)) {
            const QString name = QLatin1String(option->name);
            // For a flag, only the comparison with the matching name can be true, so repeating a
            // flag does nothing more. `continue` skips the Qt checks.
            if (!option->value) {
                c.slow |= name == QLatin1String("--slow");
                c.open |= name == QLatin1String("--open");
                c.toggle |= name == QLatin1String("--toggle");
                c.light |= name == QLatin1String("--light");
                c.dark |= name == QLatin1String("--dark");
                c.cycle |= name == QLatin1String("--cycle");
                c.status |= name == QLatin1String("--status");
                c.json |= name == QLatin1String("--json");
                c.follow |= name == QLatin1String("--follow");
                c.help |= name == QLatin1String("--help");
                c.version |= name == QLatin1String("--version");
                continue;
            }
            if (i + 1 >= args.size())
                break; // a value option that ends the line is ignored
            // The value is taken as it stands, even when it starts with a dash: "--demo --open"
            // makes "--open" the scenario name and does not set `open`.
            const QString& value = args.at(++i);
            if (name == QLatin1String("--render-icon"))
                first(c.renderIcon, value);
            else if (name == QLatin1String("--demo"))
                first(c.demo, value);
            else if (name == QLatin1String("--connect"))
                first(c.connect, value);
            else if (name == QLatin1String("--format"))
                first(c.format, value);
            else if (name == QLatin1String("--snapshot"))
                first(c.snapshot, value);
            else if (name == QLatin1String("--size"))
                first(size, value);
            continue;
        }
        const QString qt = qtName(arg);
        const auto is = [&qt](const char* name) { return qt == QLatin1String(name); };
        // A Qt option with a value consumes the next argument when there is one. Only the platform
        // and display values are kept; any other value is dropped.
        if (std::any_of(kQtWithValue.begin(), kQtWithValue.end(), is)) {
            if (i + 1 < args.size()) {
                const QString& value = args.at(++i);
                if (qt == QLatin1String("platform"))
                    first(c.platform, value);
                else if (qt == QLatin1String("display"))
                    first(c.display, value);
            }
            continue;
        }
        if (std::any_of(kQtFlags.begin(), kQtFlags.end(), is) ||
            std::any_of(kQtWithEquals.begin(), kQtWithEquals.end(),
                        [&qt](const char* prefix) { return qt.startsWith(QLatin1String(prefix)); }))
            continue;
        // Everything else lands here, including dash-less words and values joined with "=", such
        // as "--size=64".
        c.unknown << arg;
    }
    // With "--size 64 --size 128", `size` holds "64" and the result is 64.
    if (size)
        c.size = parseSize(*size);
    // --connect implies --open. This runs after the walk, so the order of the arguments does not
    // matter.
    c.open = c.open || c.connect.has_value();
    return c;
}

// An explicit --format wins over --json: "--json --format waybar" prints waybar.
QString CommandLine::statusFormat() const {
    if (format)
        return *format;
    return json ? QStringLiteral("json") : QStringLiteral("text");
}

// The checks run in a fixed order. Only the first unknown argument is reported, and it hides any
// format or provider problem.
QString CommandLine::problem() const {
    if (!unknown.isEmpty()) {
        const QString& arg = unknown.first();
        return (arg.startsWith(u'-')
                    ? QStringLiteral("brindle: unknown option %1; see brindle --help")
                    : QStringLiteral("brindle: unexpected argument %1; see brindle --help"))
            .arg(arg);
    }
    // The comparison is case-sensitive, so "JSON" is rejected.
    static const QStringList formats{QStringLiteral("text"), QStringLiteral("json"),
                                     QStringLiteral("waybar")};
    if (format && !formats.contains(*format))
        return QStringLiteral("brindle: unknown format %1 for --status; try text, json or waybar")
            .arg(*format);
    // The running Brindle, which --connect is handed to, takes no other either.
    if (connect && !signsIn(connect->toStdString()))
        return QStringLiteral("brindle: unknown provider %1 for --connect; try codex or claude")
            .arg(*connect);
    return {};
}

QString CommandLine::usage() {
    QString out = QStringLiteral(
        "Usage: brindle [OPTION]…\n"
        "Shows how much of the usage limits of your ChatGPT/Codex and Claude Code sign-ins you "
        "have used, in a strip above the panel.\n\n");
    for (const Option& option : kOptions) {
        QString name = QLatin1String(option.name);
        if (option.value)
            name += u' ' + QLatin1String(option.value);
        // `arg(name, -22)` pads the name on the right to 22 characters. "--render-icon FILE.png"
        // is exactly 22 long; a longer name pushes its help text right instead of being cut.
        out += QStringLiteral("  %1  %2\n").arg(name, -22).arg(QLatin1String(option.help));
    }
    QStringList names;
    for (const auto& name : Demo::scenarios())
        names << QString::fromStdString(name);
    out += QStringLiteral("\nDemo scenarios: %1.\n").arg(names.join(QStringLiteral(", ")));
    out += QStringLiteral(
        "--status, --snapshot, --render-icon, --help and --version need no display.\n"
        "Qt's own options (-platform NAME, -display DISPLAY, …) work too.\n"
        "Exit status: 0 fine; 1 no display or a file not written; 2 a command line it cannot "
        "follow; 3 with --status, the proxy did not answer.\n");
    return out;
}

QString CommandLine::versionLine() {
    // BRINDLE_VERSION must be a string literal, joined to "Brindle " at compile time. The #error
    // above stops the build when it is undefined.
    return QStringLiteral("Brindle " BRINDLE_VERSION);
}

} // namespace brindle
