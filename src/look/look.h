#pragma once

#include <QDir>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QScreen;

namespace brindle {

class DesktopSettings;
class Settings;

/// Decides whether the strip and the bubble are drawn light or dark: as the user chose under
/// "look", or, for "auto", light on a light desktop and, on a dark one, light only when the
/// bottom fifth of the desktop picture (where the strip sits) is bright.
class Look {
public:
    enum class Appearance { light, dark };
    /// Run on the main thread when a measurement found the desktop picture bright, so that the
    /// caller asks again. It must hold its target weakly.
    using Changed = std::function<void()>;

    /// A picture whose bottom fifth is brighter than this counts as bright.
    static constexpr double brightAbove = 0.55;
    /// Thumbnails for measuring are at most this many pixels on their longer side.
    static constexpr int thumbnailSide = 64;

    Look(const Settings& settings, const DesktopSettings& desktop);

    /// The application's own appearance ("--light", "--dark"), which takes the place of the
    /// desktop's colour scheme; none follows the desktop.
    void setForced(std::optional<Appearance> appearance) { forced_ = appearance; }
    std::optional<Appearance> forced() const { return forced_; }

    /// The appearance for the strip on `screen` (the primary screen when null). May start a
    /// measurement of the desktop picture that calls `changed` later.
    Appearance appearance(const QScreen* screen, Changed changed) const;

    /// The desktop's colour scheme: dark when the portal's "color-scheme" is 1, else light.
    Appearance system() const;
    /// The file of the desktop picture that the desktop shows in `scheme`, if any.
    std::optional<QString> picture(Appearance scheme) const;

    /// False for pictures in places that must not be opened: the protected folders of the home
    /// directory and removable or network volumes.
    static bool readable(const QString& file, const QString& home = QDir::homePath());
    /// The mean luminance, 0 to 1, of the bottom fifth of the picture's thumbnail; 0 when it
    /// cannot be read or the thumbnail is lower than 5 pixels.
    static double brightness(const QString& file);

    /// Brightness answers by picture path, kept for the life of the process.
    static const QHash<QString, bool>& known();
    /// Picture paths being measured now.
    static const QSet<QString>& reading();

private:
    bool wallpaperIsBright(const QScreen* screen, Changed changed) const;

    const Settings& settings_;
    const DesktopSettings& desktop_;
    std::optional<Appearance> forced_;
};

} // namespace brindle
