pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Brindle

// A small turning arc: an action on the account is running.
Item {
    id: spinner

    implicitWidth: 24
    implicitHeight: 16

    Accessible.role: Accessible.Animation
    Accessible.name: "Working"

    Shape {
        id: arc
        anchors.centerIn: parent
        width: 12
        height: 12
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            strokeColor: Theme.secondary
            strokeWidth: 1.75
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 6
                centerY: 6
                radiusX: 5
                radiusY: 5
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: Motion.scaled(900)
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
