pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// Where the keyboard's focus is: a ring just outside the control it fills, in the look's accent.
// Give it `shown: control.visualFocus`, so that a click does not leave it behind.
Rectangle {
    property bool shown: false
    // The control's own corner radius; the ring follows it, a little wider.
    property real cornerRadius: 4

    objectName: "focusRing"
    visible: shown
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focus
}
