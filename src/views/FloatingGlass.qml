import QtQuick
import Brindle

// The floating strip's surface: the translucent `Frost` when `on`, nothing otherwise.
Item {
    id: glass

    property bool on: true
    property real cornerRadius: 14

    Frost {
        anchors.fill: parent
        visible: glass.on
        cornerRadius: glass.cornerRadius
    }
}
