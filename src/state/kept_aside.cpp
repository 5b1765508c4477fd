#include "state/kept_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace brindle {

namespace {

// "<stamp>" is the first copy of its second, "<stamp>-2" the second and so on.
std::pair<QString, int> stampAndNumber(const QString& name) {
    const qsizetype z = name.lastIndexOf(QLatin1Char('Z'));
    return {name.left(z + 1), z + 1 < name.size() ? name.mid(z + 2).toInt() : 1};
}

} // namespace

bool keepAside(const QString& file, const QDateTime& when, int keep) {
    if (!QFileInfo::exists(file))
        return true;
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    const auto copies = [&] {
        QStringList names = folder.entryList({info.fileName() + QStringLiteral(".corrupt-*")},
                                             QDir::Files | QDir::Hidden);
        // Stamps sort as their instants; within one second the numbers give the order.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return stampAndNumber(a) < stampAndNumber(b);
        });
        return names;
    };

    QString aside = info.fileName() + QStringLiteral(".corrupt-") +
                    when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // After the newest copy of the same second, even when older ones of it are gone.
    int number = 0;
    for (const QString& name : copies())
        if (const auto [stamp, n] = stampAndNumber(name); stamp == aside)
            number = std::max(number, n);
    if (number > 0)
        aside += QLatin1Char('-') + QString::number(number + 1);
    if (!QFile::rename(file, folder.filePath(aside)))
        return false;

    const QStringList all = copies();
    for (qsizetype i = 0; i + keep < all.size(); ++i)
        QFile::remove(folder.filePath(all[i]));
    return true;
}

} // namespace brindle
