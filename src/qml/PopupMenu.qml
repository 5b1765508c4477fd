pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// The bubble's small menus (an account's "more" menu, the add menu): a rounded panel with one
// line per item, kept inside the window.
T.Menu {
    id: menu

    // The panel is at least this wide; the items take its width.
    property real minimumWidth: 160

    implicitWidth: Math.max(minimumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 4

    delegate: PopupMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        radius: 8
        color: Qt.rgba(Theme.frost.r, Theme.frost.g, Theme.frost.b, 0.97)
        border.width: 0.5
        border.color: Theme.frostEdge
    }
}
