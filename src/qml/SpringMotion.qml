import QtQuick

// A spring given as the design names it: `response`, the period in seconds of the undamped
// oscillation, and `dampingFraction`, 1 for critically damped. SpringAnimation steps
// velocity += spring × distance − damping × velocity every 16 ms, so these two values make
// it follow the same equation of motion.
SpringAnimation {
    property real response: 0.4
    property real dampingFraction: 1.0

    spring: 0.016 * Math.pow(2 * Math.PI / response, 2)
    damping: 0.016 * 4 * Math.PI * dampingFraction / response
}
