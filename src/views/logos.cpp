#include "views/logos.h"

#include "state/notifier.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// The corner radius as a share of the side: a 64-pixel logo gets corners of about 16.6 pixels.
constexpr double cornerShare = 0.26;
const QString providerId = QStringLiteral("logos");

} // namespace

LogoCache::LogoCache(QString folder) : folder_(std::move(folder)) {}

// A function-local static: one cache for the whole process, built on first use.
LogoCache& LogoCache::shared() {
    static LogoCache cache(QStringLiteral(":/logos"));
    return cache;
}

QString LogoCache::imageName(const QString& provider) {
    // The codex provider's logo is read from chatgpt.png; every other id is its own file name.
    return provider == QLatin1String("codex") ? QStringLiteral("chatgpt") : provider;
}

std::optional<QImage> LogoCache::image(const QString& provider) {
    const QString name = imageName(provider);
    // The cache is shared by the image provider and Logos::source, which may run on different
    // threads.
    const QMutexLocker locked(&lock_);
    if (const auto found = images_.find(name); found != images_.end())
        return found->second;
    // A name with a path separator could reach outside the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    QImage loaded(folder_ + QLatin1Char('/') + name + QStringLiteral(".png"));
    // A failed load is not cached, so each later request tries the file again.
    if (loaded.isNull())
        return std::nullopt;
    images_.emplace(name, loaded);
    return loaded;
}

QImage roundedLogo(const QImage& image, int side) {
    // Filled transparent first, so the corners outside the clip stay clear.
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const double radius = cornerShare * side;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    // Scale in one smooth step first: drawing a large image straight into a small one samples
    // too few of its pixels.
    painter.drawImage(QRectF(0, 0, side, side),
                      image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

QImage desaturated(const QImage& image, double saturation) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double s = std::clamp(saturation, 0.0, 1.0);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied channels stay premultiplied: the mix is linear in each of them.
            const double grey = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            auto mix = [&](int c) {
                return std::clamp(static_cast<int>(std::lround(grey + s * (c - grey))), 0,
                                  qAlpha(p));
            };
            line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

LogoImageProvider::LogoImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage LogoImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    std::optional<double> saturation;
    if (query >= 0) {
        const QString prefix = QStringLiteral("saturation=");
        const QString options = id.mid(query + 1);
        bool valid = false;
        // Only a "saturation=" option straight after the "?" is read; any other option or an
        // unparsable number leaves the image in full colour.
        const double s =
            options.startsWith(prefix) ? options.mid(prefix.size()).toDouble(&valid) : 0;
        if (valid)
            saturation = s;
    }
    const auto image = LogoCache::shared().image(query >= 0 ? id.left(query) : id);
    if (!image)
        return {};
    // The larger requested dimension sets the square's side; with no size requested, the image's
    // own larger dimension is used.
    int side = std::max(requestedSize.width(), requestedSize.height());
    if (side <= 0)
        side = std::max(image->width(), image->height());
    if (size)
        *size = QSize(side, side);
    const QImage rounded = roundedLogo(*image, side);
    return saturation ? desaturated(rounded, *saturation) : rounded;
}

Logos* Logos::create(QQmlEngine* engine, QJSEngine*) {
    // Added only when the engine has no provider under this id yet; the engine owns the provider
    // from then on.
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new LogoImageProvider);
    return new Logos;
}

QString Logos::source(const QString& provider) const {
    // An empty string when the logo does not load.
    if (!LogoCache::shared().image(provider))
        return {};
    return QStringLiteral("image://logos/") + provider;
}

QString Logos::menuIcon(const QString& provider) const {
    return source(provider);
}

QString Logos::displayName(const QString& provider) {
    return Notifier::providerName(provider);
}

QString Logos::initial(const QString& provider) {
    const QString name = displayName(provider);
    if (name.isEmpty())
        return {};
    // Takes two UTF-16 units when the name starts with a surrogate pair, so a character outside
    // the basic plane is not cut in half.
    return name.left(name.at(0).isHighSurrogate() ? 2 : 1);
}

} // namespace brindle

#include "moc_logos.cpp"
