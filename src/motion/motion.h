#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

namespace brindle {

class DesktopSettings;

/// The process-wide animation settings: the speed factor that "--slow" lowers and the desktop's
/// wish for reduced motion. Both are fixed at start-up, before any view exists. Exposed to the
/// views as the singleton `Motion`; C++ uses the static functions.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double rate READ rate CONSTANT)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
public:
    static constexpr double normalRate = 1.0;
    static constexpr double slowRate = 0.125;

    using QObject::QObject;

    /// The animation speed factor: 1.0, or 0.125 under "--slow". Durations and delays are divided
    /// by it, spring time steps multiplied by it.
    static double rate();
    static void setRate(double rate);

    /// A duration or delay in milliseconds at the current rate.
    static int duration(int milliseconds);
    /// A delay in seconds at the current rate.
    static double seconds(double seconds);
    /// `duration` for the views.
    Q_INVOKABLE int scaled(int milliseconds) const { return duration(milliseconds); }

    /// Whether animations should be left out. Read once, on the first call, unless
    /// `readReduceMotion` read it before: BRINDLE_REDUCE_MOTION=1, or the desktop's
    /// "enable-animations" switched off.
    static bool reduceMotion();
    /// Reads the setting now from `desktop` and the environment, and keeps it.
    static void readReduceMotion(const DesktopSettings& desktop);
    /// The rule: `override` is BRINDLE_REDUCE_MOTION's value, `enableAnimations` the value of
    /// org.gnome.desktop.interface "enable-animations" (invalid when the desktop has none).
    static bool reducesMotion(const QByteArray& override, const QVariant& enableAnimations);
};

} // namespace brindle
