import QtQuick

// The translucent rounded surface behind the strip and the bubble, where no glass material
// exists.
Item {
    id: frost

    property real cornerRadius: 22

    Rectangle {
        anchors.fill: parent
        radius: Math.min(frost.cornerRadius, width / 2, height / 2)
        color: Theme.frost
        border.width: 0.5
        border.color: Theme.frostEdge
    }
}
