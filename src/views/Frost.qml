import QtQuick

// The translucent rounded surface behind the strip and the bubble, where no glass material
// exists.
Item {
    id: frost

    property real cornerRadius: 22

    // Without a compositing manager the window is cut to its outline in whole pixels, and a
    // pixel the surface covers only in part shows its clear part black. There the surface
    // reaches a pixel beyond the outline and draws its edge opaque across it, so every pixel
    // inside the outline is the surface's own: a plain edge, no black line or corner steps.
    readonly property real grow: Theme.opaque ? 1 : 0

    Rectangle {
        objectName: "surface"
        anchors.fill: parent
        anchors.margins: -frost.grow
        radius: Math.min(frost.cornerRadius, frost.width / 2, frost.height / 2) + frost.grow
        color: Theme.frost
        border.width: Theme.opaque ? 2 : 0.5
        border.color: Theme.opaque ? Theme.frostEdgeOpaque : Theme.frostEdge
    }
}
