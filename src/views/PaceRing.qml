pragma ComponentBehavior: Bound
import QtQuick
import Brindle
import QtQuick.Shapes

// The daily-pace ring. `percent` is today's share of the daily budget and may pass 100: a
// second lap then runs over the first, its shadow setting it apart, and the ring pulses once
// as the first lap closes.
Item {
    id: ring

    property real percent: 0
    property color color: Theme.blue
    property real lineWidth: 4
    // The platform's reduce-motion setting: no pulse and no springs while it is on.
    property bool reduceMotion: Motion.reduceMotion
    // True for the short moment of the pulse.
    property bool pulse: false

    readonly property real laps: Math.max(percent, 0) / 100
    readonly property real firstLap: Math.min(Math.max(laps, 0.0001), 1)
    readonly property real secondLap: Math.min(Math.max(laps - 1, 0.0001), 1)
    readonly property bool firstShown: laps > 0
    readonly property bool secondShown: laps > 1
    readonly property bool full: laps >= 1

    // What is drawn follows the laps with a spring of response 0.4, damping 1.0.
    readonly property real shownFirst: firstSpring.value
    readonly property real shownSecond: secondSpring.value
    readonly property real firstOpacity: firstOpacitySpring.value
    readonly property real secondOpacity: secondOpacitySpring.value
    component LapSpring: SpringAnimator {
        response: 0.4
        damping: 1.0
        reduceMotion: ring.reduceMotion
    }
    LapSpring {
        id: firstSpring
        objectName: "firstSpring"
        target: ring.firstLap
    }
    LapSpring {
        id: secondSpring
        target: ring.secondLap
    }
    LapSpring {
        id: firstOpacitySpring
        target: ring.firstShown ? 1 : 0
    }
    LapSpring {
        id: secondOpacitySpring
        target: ring.secondShown ? 1 : 0
    }

    readonly property real radius: Math.max(0, (Math.min(width, height) - lineWidth) / 2)
    // The second lap's shadow: black at 40% blurred by 0.45 × lineWidth (a deviation of half
    // that), drawn as four strokes reaching a quarter, half, three quarters and all of the blur
    // radius beyond the lap. Their opacities stack up to the blur's falloff, 40% × (1 − Φ(d/σ)),
    // at the middle of each band.
    readonly property real shadowReach: 0.45 * lineWidth

    implicitWidth: 30
    implicitHeight: 30

    // Grows while pulsing: up with a spring of response 0.3, damping 1.0, back down with
    // response 0.4, damping 0.8.
    scale: pulseSpring.value
    SpringAnimator {
        id: pulseSpring
        target: ring.pulse ? 1.12 : 1.0
        response: ring.pulse ? 0.3 : 0.4
        damping: ring.pulse ? 1.0 : 0.8
        reduceMotion: ring.reduceMotion
    }

    // Only a lap that closes while the ring is shown pulses, not one that is closed already
    // when it appears.
    property bool shown: false
    Component.onCompleted: shown = true
    onFullChanged: {
        if (shown && full && !reduceMotion) {
            pulse = true;
            pulseEnd.restart();
        }
    }

    Timer {
        id: pulseEnd
        interval: Motion.scaled(180)
        onTriggered: ring.pulse = false
    }

    Accessible.role: Accessible.ProgressBar
    Accessible.name: Fmt.percent(percent)

    component Lap: ShapePath {
        id: lap
        property real share: 1
        property real reach: 0
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        strokeWidth: ring.lineWidth + 2 * reach
        PathAngleArc {
            centerX: ring.width / 2
            centerY: ring.height / 2
            radiusX: ring.radius
            radiusY: ring.radius
            startAngle: -90
            sweepAngle: 360 * lap.share
        }
    }

    Shape {
        anchors.fill: parent
        // Shapes are drawn without antialiasing on the hardware renderers unless multisampled;
        // the software renderer smooths them itself and cannot draw layers.
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        Lap {
            capStyle: ShapePath.FlatCap
            strokeColor: Theme.faded(ring.color, 0.2)
        }
        Lap {
            share: ring.shownFirst
            strokeColor: Theme.faded(ring.color, ring.firstOpacity)
        }
        Lap {
            share: ring.shownSecond
            reach: ring.shadowReach
            strokeColor: Qt.rgba(0, 0, 0, 0.016 * ring.secondOpacity)
        }
        Lap {
            share: ring.shownSecond
            reach: ring.shadowReach * 0.75
            strokeColor: Qt.rgba(0, 0, 0, 0.026 * ring.secondOpacity)
        }
        Lap {
            share: ring.shownSecond
            reach: ring.shadowReach * 0.5
            strokeColor: Qt.rgba(0, 0, 0, 0.051 * ring.secondOpacity)
        }
        Lap {
            share: ring.shownSecond
            reach: ring.shadowReach * 0.25
            strokeColor: Qt.rgba(0, 0, 0, 0.076 * ring.secondOpacity)
        }
        Lap {
            share: ring.shownSecond
            strokeColor: Theme.faded(ring.color, ring.secondOpacity)
        }
    }
}
