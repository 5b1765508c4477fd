/*
 * Keeps the animation rate and the cached reduced-motion answer in file-scope variables that the
 * static functions read. duration and seconds divide by the rate, so at slowRate 0.125 a 200 ms
 * duration becomes 1600 ms. The reduced-motion answer is worked out on the first reduceMotion call
 * unless readReduceMotion filled it earlier, and each readReduceMotion call replaces it.
 */
#include "motion/motion.h"

#include "platform/desktop_settings.h"

#include <cmath>
#include <optional>

namespace brindle {

namespace {
// Set on the main thread at start-up, read by the views afterwards.
double currentRate = Motion::normalRate;
std::optional<bool> reduced;
} // namespace

double Motion::rate() {
    return currentRate;
}

void Motion::setRate(double rate) {
    currentRate = rate;
}

int Motion::duration(int milliseconds) {
    return static_cast<int>(std::lround(milliseconds / currentRate));
}

double Motion::seconds(double seconds) {
    return seconds / currentRate;
}

bool Motion::reduceMotion() {
    if (!reduced)
        readReduceMotion(PortalSettings());
    return *reduced;
}

void Motion::readReduceMotion(const DesktopSettings& desktop) {
    const auto override = qgetenv("BRINDLE_REDUCE_MOTION");
    if (reducesMotion(override, {})) {
        reduced = true; // the environment decides; no need to ask the desktop
        return;
    }
    reduced = reducesMotion(override, desktop.read(QStringLiteral("org.gnome.desktop.interface"),
                                                   QStringLiteral("enable-animations")));
}

bool Motion::reducesMotion(const QByteArray& override, const QVariant& enableAnimations) {
    if (override == "1")
        return true;
    // Only a real boolean false turns motion off: an invalid variant from a desktop without the
    // key, or a value of another type, leaves it on.
    return enableAnimations.metaType() == QMetaType::fromType<bool>() && !enableAnimations.toBool();
}

} // namespace brindle

#include "moc_motion.cpp"
