#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brindle {

/// Brindle's command line. Arguments match exactly; an option's value is the argument that
/// follows its first occurrence, and an option that wants a value but ends the line is ignored.
struct CommandLine {
    std::optional<QString> renderIcon; // write the icon to this PNG file and exit
    int size = 512;                    // its pixel size
    std::optional<QString> demo;       // scenario name
    bool slow = false;
    bool open = false; // also set by --connect
    std::optional<QString> connect;
    bool light = false;
    bool dark = false; // wins over light
    bool cycle = false;
    bool status = false; // print what the strip and bubble would show, then exit
    bool json = false;   // … as one JSON object
    std::optional<QString> snapshot;

    /// `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    /// A decimal integer with an optional sign; 512 for anything else.
    static int parseSize(const QString& text);
};

} // namespace brindle
