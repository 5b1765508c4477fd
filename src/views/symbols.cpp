/*
 * Validates a symbol name, reads its SVG from the ":/symbols/" resources and hands back the path
 * data of all its outlines joined by spaces, caching each drawing it finds. `path` checks the name
 * first, so only lowercase letters and dots ever reach the file name. It then tries the cache and
 * only then calls `readDrawing`, which rejects any file not on the 24-unit grid.
 */
#include "views/symbols.h"

#include <QFile>
#include <QXmlStreamReader>
#include <map>

namespace brindle {

QString Symbols::readDrawing(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&in);
    QString data;
    bool sized = false;
    while (!xml.atEnd()) {
        // Only start tags matter here; text, comments and end tags are passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("svg")) {
            // A later `svg` element overwrites this, so the last one read decides whether the grid
            // is right.
            sized = xml.attributes().value(QLatin1String("viewBox")).trimmed() ==
                    QLatin1String("0 0 24 24");
        } else if (name == QLatin1String("path")) {
            const auto d = xml.attributes().value(QLatin1String("d")).trimmed();
            // One path without outline data fails the whole file rather than being dropped.
            if (d.isEmpty())
                return {};
            if (!data.isEmpty())
                data += QLatin1Char(' ');
            data += d;
        }
    }
    // Paths gathered before a parse error or a wrong grid are thrown away.
    if (xml.hasError() || !sized)
        return {};
    return data;
}

QString Symbols::path(const QString& name) {
    // Names are dotted words; anything else (a path separator above all) is not a drawing.
    for (const QChar c : name) {
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        if (!letter && c != QLatin1Char('.'))
            return {};
    }
    // Checked after the loop because an empty name passes the character test.
    if (name.isEmpty())
        return {};
    // Drawings ship with the application and never change while it runs.
    static std::map<QString, QString> cache;
    if (const auto found = cache.find(name); found != cache.end())
        return found->second;
    QString data = readDrawing(QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"));
    // Only drawings that were found are cached, so a missing name reads its file again on every
    // call.
    if (!data.isEmpty())
        cache.emplace(name, data);
    return data;
}

} // namespace brindle

#include "moc_symbols.cpp"
