/*
 * Renames a file to a UTC-stamped name beside it, then prunes older copies so at most keep remain,
 * oldest first. Returns true when there was no file or the rename worked; failed removals are not
 * reported.
 */
#include "app/kept_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace brindle {

bool keepAside(const QString& file, const QDateTime& when, int keep) {
    if (!QFileInfo::exists(file))
        return true;
    // Stamps sort as their instants, so the names sort oldest first.
    const QString stem = file + QStringLiteral(".corrupt-");
    const QString stamped = stem + when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = stamped;
    // Copies made in the same second get -2, -3 and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stamped + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, aside))
        return false;

    const QFileInfo info(file);
    QStringList copies = QDir(info.absolutePath())
                             .entryList({info.fileName() + QStringLiteral(".corrupt-*")},
                                        QDir::Files | QDir::Hidden, QDir::Name);
    // "…Z-10" sorts before "…Z-2": order by the stamp, then by the number after it.
    std::sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) {
        const auto split = [](const QString& name) {
            const qsizetype z = name.lastIndexOf(QLatin1Char('Z'));
            // Splits at the last Z: "x.corrupt-20260101T000000Z-10" gives the stamp and 10, and a
            // name with no number gives 0.
            return std::pair(name.left(z + 1), name.mid(z + 2).toInt());
        };
        return split(a) < split(b);
    });
    // With keep 3 and five copies, i takes 0 and 1, removing the two oldest; keep 0 removes every
    // copy, the new one too.
    for (qsizetype i = 0; i + keep < copies.size(); ++i)
        QFile::remove(QDir(info.absolutePath()).filePath(copies[i]));
    return true;
}

} // namespace brindle
