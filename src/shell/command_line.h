#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brindle {

/// Brindle's command line. Arguments match exactly; an option's value is the argument that
/// follows its first occurrence, and an option that wants a value but ends the line is ignored.
/// Qt's own options (-platform, -display, …) pass through to Qt; anything else is unknown.
struct CommandLine {
    std::optional<QString> renderIcon; // write the icon to this PNG file and exit
    int size = 512;                    // its pixel size
    std::optional<QString> demo;       // scenario name
    bool slow = false;
    bool open = false; // also set by --connect
    std::optional<QString> connect;
    bool toggle = false; // open or close the running Brindle's bubble
    bool light = false;
    bool dark = false; // wins over light
    bool cycle = false;
    bool status = false;           // print what the strip and bubble would show, then exit
    bool json = false;             // … as one JSON object
    std::optional<QString> format; // … as "text", "json" or "waybar"
    bool follow = false;           // … and again whenever it changes, until stopped
    std::optional<QString> snapshot;
    bool help = false;
    bool version = false;

    /// Qt's -platform and -display, when given: they decide whether a display is needed.
    std::optional<QString> platform;
    std::optional<QString> display;
    /// The arguments that are neither Brindle's nor Qt's, in order.
    QStringList unknown;

    /// `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    /// A decimal integer with an optional sign; 512 for anything else.
    static int parseSize(const QString& text);

    /// How --status prints: the --format given, else "json" with --json, else "text".
    QString statusFormat() const;
    /// The one line that says why this command line cannot be followed, naming the argument;
    /// empty when it can.
    QString problem() const;

    /// What --help prints: a line of use, then every option on a line of its own.
    static QString usage();
    /// What --version prints, e.g. "Brindle 0.1.0", without a line break.
    static QString versionLine();
};

} // namespace brindle
