import QtQuick
import QtQuick.Templates as T
import Brindle

// A divider between groups of a `PopupMenu`'s items.
T.MenuSeparator {
    implicitWidth: 40
    implicitHeight: 9
    leftPadding: 9
    rightPadding: 9
    topPadding: 4
    bottomPadding: 4

    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.faded(Theme.primary, 0.1)
    }
}
