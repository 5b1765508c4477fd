pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Brindle

// The docked strip's background: a faint white rounded surface whose edge fades from a brighter
// top to a dimmer bottom, so the strip reads as part of the Dock's glass.
Item {
    id: tint

    property real cornerRadius: 14
    readonly property real edge: 0.75

    Rectangle {
        objectName: "surface"
        anchors.fill: parent
        radius: Math.min(tint.cornerRadius, width / 2, height / 2)
        color: Qt.rgba(1, 1, 1, Theme.dark ? 0.07 : 0.26)
    }

    // The edge: the band between the outline and the outline inset by the line width, filled with
    // the gradient: a stroke of that width kept inside the surface.
    Shape {
        id: outline
        objectName: "edge"
        anchors.fill: parent
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        readonly property real r: Math.min(tint.cornerRadius, width / 2, height / 2)
        readonly property real ri: Math.max(0, r - tint.edge)
        readonly property real e: tint.edge

        ShapePath {
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: 0
                y2: tint.height
                GradientStop {
                    position: 0
                    color: Qt.rgba(1, 1, 1, Theme.dark ? 0.22 : 0.80)
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(1, 1, 1, Theme.dark ? 0.05 : 0.22)
                }
            }

            // The outline.
            startX: outline.r
            startY: 0
            PathLine { x: tint.width - outline.r; y: 0 }
            PathArc { x: tint.width; y: outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: tint.width; y: tint.height - outline.r }
            PathArc { x: tint.width - outline.r; y: tint.height; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.r; y: tint.height }
            PathArc { x: 0; y: tint.height - outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: 0; y: outline.r }
            PathArc { x: outline.r; y: 0; radiusX: outline.r; radiusY: outline.r }

            // The same outline inset by the line width.
            PathMove { x: outline.e + outline.ri; y: outline.e }
            PathLine { x: tint.width - outline.e - outline.ri; y: outline.e }
            PathArc { x: tint.width - outline.e; y: outline.e + outline.ri; radiusX: outline.ri; radiusY: outline.ri }
            PathLine { x: tint.width - outline.e; y: tint.height - outline.e - outline.ri }
            PathArc { x: tint.width - outline.e - outline.ri; y: tint.height - outline.e; radiusX: outline.ri; radiusY: outline.ri }
            PathLine { x: outline.e + outline.ri; y: tint.height - outline.e }
            PathArc { x: outline.e; y: tint.height - outline.e - outline.ri; radiusX: outline.ri; radiusY: outline.ri }
            PathLine { x: outline.e; y: outline.e + outline.ri }
            PathArc { x: outline.e + outline.ri; y: outline.e; radiusX: outline.ri; radiusY: outline.ri }
        }
    }
}
