#include "look/look.h"

#include "platform/desktop_settings.h"
#include "state/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// Pictures here are never opened: reading them could ask the user for access or wake a
// sleeping disk or network share.
const QStringList kProtectedAtHome = {
    QStringLiteral("Desktop"),
    QStringLiteral("Documents"),
    QStringLiteral("Downloads"),
    QStringLiteral("Library/Mobile Documents"),
    QStringLiteral("Library/CloudStorage"),
    QStringLiteral("Library/Containers"),
    QStringLiteral("Library/Group Containers"),
    QStringLiteral("Pictures/Photos Library.photoslibrary"),
};
const QStringList kProtectedVolumes = {
    QStringLiteral("/Volumes/"),
    QStringLiteral("/media/"),
    QStringLiteral("/run/media/"),
};

const QString kBackground = QStringLiteral("org.gnome.desktop.background");

// Touched on the main thread only.
QHash<QString, bool>& knownPictures() {
    static QHash<QString, bool> known;
    return known;
}

QSet<QString>& readingPictures() {
    static QSet<QString> reading;
    return reading;
}

QString resolved(const QString& file) {
    const QFileInfo info(file);
    const auto canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString text(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

/// The thumbnail's size: the longer side at most `Look::thumbnailSide`, never enlarged.
QSize thumbnail(QSize full) {
    const int longer = std::max(full.width(), full.height());
    if (longer <= Look::thumbnailSide)
        return full;
    const double scale = double(Look::thumbnailSide) / longer;
    return {std::max(1, int(std::lround(full.width() * scale))),
            std::max(1, int(std::lround(full.height() * scale)))};
}

} // namespace

Look::Look(const Settings& settings, const DesktopSettings& desktop)
    : settings_(settings), desktop_(desktop) {}

Look::Appearance Look::appearance(const QScreen* screen, Changed changed) const {
    const auto choice = settings_.look();
    if (choice == QLatin1String("light"))
        return Appearance::light;
    if (choice == QLatin1String("dark"))
        return Appearance::dark;
    const auto effective = forced_ ? *forced_ : system();
    if (effective == Appearance::dark)
        return wallpaperIsBright(screen, std::move(changed)) ? Appearance::light : Appearance::dark;
    return Appearance::light;
}

Look::Appearance Look::system() const {
    const auto scheme =
        desktop_.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    bool number = false;
    const auto value = scheme.toUInt(&number);
    return number && value == 1 ? Appearance::dark : Appearance::light;
}

std::optional<QString> Look::picture(Appearance scheme) const {
    QString uri;
    if (scheme == Appearance::dark)
        uri = text(desktop_.read(kBackground, QStringLiteral("picture-uri-dark")));
    // Desktops before the dark picture existed show the one picture in both schemes.
    if (uri.isEmpty())
        uri = text(desktop_.read(kBackground, QStringLiteral("picture-uri")));
    if (uri.startsWith(QLatin1Char('/')))
        return uri;
    const QUrl url(uri);
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

bool Look::wallpaperIsBright(const QScreen* screen, Changed changed) const {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // GNOME shows one picture on every screen.
    const auto file = picture(system());
    if (!file || !readable(*file))
        return false;
    const QString key = *file;
    if (const auto found = knownPictures().constFind(key); found != knownPictures().cend())
        return *found;
    if (readingPictures().contains(key))
        return false;
    readingPictures().insert(key);
    // The answer always comes back through the main thread's event loop, never from inside this
    // call: a continuation attached to a future that has already finished would run at once,
    // and call back into a caller that is still asking.
    (void)QtConcurrent::run([key, changed = std::move(changed)]() mutable {
        const bool bright = brightness(key) > brightAbove;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [key, bright, changed = std::move(changed)] {
                readingPictures().remove(key);
                knownPictures().insert(key, bright);
                if (bright && changed)
                    changed();
            },
            Qt::QueuedConnection);
    });
    return false;
}

bool Look::readable(const QString& file, const QString& home) {
    const auto path = resolved(file);
    for (const auto& volumes : kProtectedVolumes)
        if (path.startsWith(volumes))
            return false;
    const auto base = resolved(home) + QLatin1Char('/');
    for (const auto& place : kProtectedAtHome)
        if (path.startsWith(base + place + QLatin1Char('/')))
            return false;
    return true;
}

double Look::brightness(const QString& file) {
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const auto full = reader.size();
    if (full.isValid())
        reader.setScaledSize(thumbnail(full)); // lets JPEG decode at a fraction of its size
    auto image = reader.read();
    if (image.isNull())
        return 0;
    if (const auto size = thumbnail(image.size()); size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.width() < 1 || image.height() < 5)
        return 0;
    // Premultiplied, as when drawn into an empty buffer: transparent parts count as black.
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int height = image.height();
    const int width = image.width();
    double sum = 0;
    long count = 0;
    for (int y = 4 * height / 5; y < height; ++y) {
        const auto* pixel = image.constScanLine(y);
        for (int x = 0; x < width; ++x, pixel += 4) {
            sum += 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2];
            ++count;
        }
    }
    return count == 0 ? 0 : sum / (255.0 * count);
}

const QHash<QString, bool>& Look::known() {
    return knownPictures();
}

const QSet<QString>& Look::reading() {
    return readingPictures();
}

} // namespace brindle
