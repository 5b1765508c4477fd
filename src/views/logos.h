#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace brindle {

/// The provider images: PNG files in a folder, loaded on first use and kept for the life of the
/// cache. A missing file is not remembered, so it is looked for again on the next use.
class LogoCache {
public:
    explicit LogoCache(QString folder);
    /// The application's cache over the "logos" folder of its resources.
    static LogoCache& shared();

    /// "chatgpt" for "codex", else the provider itself.
    static QString imageName(const QString& provider);
    std::optional<QImage> image(const QString& provider);

private:
    QString folder_;
    // The image provider may be asked from Qt's image-loading thread.
    QMutex lock_;
    std::map<QString, QImage> images_;
};

/// `image` drawn at `side` × `side` pixels with smooth scaling, clipped to a rounded rectangle of
/// corner radius 0.26 × `side`; transparent outside it.
QImage roundedLogo(const QImage& image, int side);

/// `image` with its colours moved towards their grey of equal luminance: `saturation` 1 leaves
/// them, 0 makes them grey (Rec. 709 weights, as a colour-matrix saturation filter does).
QImage desaturated(const QImage& image, double saturation);

/// Serves "image://logos/<provider>" from the shared cache, rounded at the requested size;
/// "image://logos/<provider>?saturation=<s>" serves it desaturated to `s`.
class LogoImageProvider : public QQuickImageProvider {
public:
    LogoImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

/// What the views ask about provider logos. Creating it registers the "logos" image provider
/// with the engine, so the sources it hands out always resolve.
class Logos : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Logos* create(QQmlEngine* engine, QJSEngine* js);

    // Not static: QML then reaches them through the instance, so `create` has run and the image
    // provider exists before any view asks for a source.

    /// The image source of the provider's logo, or an empty string when it has no image.
    Q_INVOKABLE QString source(const QString& provider) const;
    /// The 16 × 16 menu icon of the provider, or an empty string: the entry then goes without.
    Q_INVOKABLE QString menuIcon(const QString& provider) const;
    /// "Codex", "Claude Code", or the provider capitalised.
    Q_INVOKABLE static QString displayName(const QString& provider);
    /// The first letter of the display name, shown where the provider has no image.
    Q_INVOKABLE static QString initial(const QString& provider);

private:
    // Private, so that QML makes it through `create` (Qt prefers a public default constructor).
    Logos() = default;
};

} // namespace brindle
