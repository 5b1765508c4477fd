/*
 * Turns the argument list into a CommandLine by looking up each option by exact match; only --size
 * goes through parseSize, and --connect also turns on open.
 */
#include "app/command_line.h"

namespace brindle {

namespace {

// {"--size", "64"} gives "64", and {"--size"} gives nothing.
std::optional<QString> value(const QStringList& args, const QString& option) {
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size())
        return std::nullopt;
    return args.at(at + 1);
}

} // namespace

int CommandLine::parseSize(const QString& text) {
    bool ok = false;
    // Base 10, so "0x20" fails and gives 512, while "-3" is accepted as -3.
    const int n = text.toInt(&ok, 10);
    // QString::toInt already takes an optional sign and rejects blanks and other noise.
    return ok ? n : 512;
}

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine c;
    const auto has = [&](const char* option) { return args.contains(QLatin1String(option)); };
    c.renderIcon = value(args, QStringLiteral("--render-icon"));
    if (const auto size = value(args, QStringLiteral("--size")))
        c.size = parseSize(*size);
    c.demo = value(args, QStringLiteral("--demo"));
    c.slow = has("--slow");
    c.connect = value(args, QStringLiteral("--connect"));
    c.open = has("--open") || c.connect.has_value();
    c.light = has("--light");
    c.dark = has("--dark");
    c.cycle = has("--cycle");
    c.status = has("--status");
    c.json = has("--json");
    c.snapshot = value(args, QStringLiteral("--snapshot"));
    return c;
}

} // namespace brindle
