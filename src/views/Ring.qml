pragma ComponentBehavior: Bound
import QtQuick
import Brindle
import QtQuick.Shapes

// A plain progress ring: a faint track and, from the top and clockwise, an arc for `value`.
Item {
    id: ring

    property real value: 0
    property color color: Theme.blue
    property real lineWidth: 4

    // The arc's share of the circle; a sliver at least, so a round cap never turns into a dot
    // of undefined direction.
    readonly property real fraction: Math.min(Math.max(value / 100, 0.0001), 1)
    readonly property bool arcShown: value > 0

    // What is drawn; it follows the values above with a spring of response 0.4, damping 1.0.
    readonly property real shownFraction: fractionSpring.value
    readonly property real arcOpacity: opacitySpring.value
    SpringAnimator {
        id: fractionSpring
        objectName: "fractionSpring"
        target: ring.fraction
        response: 0.4
        damping: 1.0
    }
    SpringAnimator {
        id: opacitySpring
        objectName: "opacitySpring"
        target: ring.arcShown ? 1 : 0
        response: 0.4
        damping: 1.0
    }

    readonly property real radius: Math.max(0, (Math.min(width, height) - lineWidth) / 2)

    implicitWidth: 30
    implicitHeight: 30

    Accessible.role: Accessible.ProgressBar
    Accessible.name: Fmt.percent(value)

    Shape {
        anchors.fill: parent
        // Shapes are drawn without antialiasing on the hardware renderers unless multisampled;
        // the software renderer smooths them itself and cannot draw layers.
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            strokeColor: Theme.faded(Theme.primary, 0.12)
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: Theme.faded(ring.color, ring.arcOpacity)
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.RoundCap
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360 * ring.shownFraction
            }
        }
    }
}
