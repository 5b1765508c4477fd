pragma ComponentBehavior: Bound
import QtQuick
import Brindle
import QtQuick.Shapes

// One of the project's own symbol drawings ("chevron.left", "clock.fill", …) in one colour.
Item {
    id: symbol

    property string name
    property color color: Theme.primary
    // The side of the square the drawing fills.
    property real size: 12
    // Extra stroke around the outlines, in points, for the heavier weights.
    property real weight: 0

    readonly property string path: Symbols.path(name)
    readonly property bool found: path !== ""
    // Every drawing is made on a grid of this side.
    readonly property real grid: 24

    implicitWidth: size
    implicitHeight: size

    Accessible.ignored: true

    Shape {
        anchors.fill: parent
        // Shapes are drawn without antialiasing on the hardware renderers unless multisampled;
        // the software renderer smooths them itself and cannot draw layers.
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            scale: Qt.size(symbol.width / symbol.grid, symbol.height / symbol.grid)
            fillColor: symbol.color
            fillRule: ShapePath.OddEvenFill
            strokeColor: symbol.weight > 0 ? symbol.color : "transparent"
            strokeWidth: symbol.weight
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: symbol.path
            }
        }
    }
}
