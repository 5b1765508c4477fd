import QtQuick

// A column divider: a 1-point line in the primary colour at 10%, with 17 points of room on
// either side.
Item {
    implicitWidth: 35

    Rectangle {
        x: 17
        width: 1
        height: parent.height
        color: Theme.faded(Theme.primary, 0.1)
    }
}
