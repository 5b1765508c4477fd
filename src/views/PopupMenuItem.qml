pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// One line of a `PopupMenu`: an optional 16-point icon and the text, highlighted in the accent
// colour under the pointer; a disabled item is drawn faint. A hidden item takes no room.
T.MenuItem {
    id: item

    // Whether the menu offers this item now. Not `visible`: every item of a closed menu is
    // invisible, and the menu measures its items before it opens.
    property bool shown: true

    visible: shown
    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: shown ? 24 : 0
    leftPadding: 9
    rightPadding: 9
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true

    readonly property color ink: !enabled ? Theme.tertiary
                                : item.highlighted ? Theme.white : Theme.primary

    contentItem: Row {
        spacing: 6

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: item.checkable
            width: 10
            text: item.checked ? "✓" : ""
            font.pointSize: 12 * Theme.point
            color: item.ink
        }

        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: status !== Image.Null
            source: item.icon.source
            width: 16
            height: 16
            sourceSize.width: 16 * Screen.devicePixelRatio
            sourceSize.height: 16 * Screen.devicePixelRatio
        }

        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font.pointSize: 12 * Theme.point
            color: item.ink
        }
    }

    background: Rectangle {
        radius: 5
        color: item.highlighted && item.enabled ? Theme.accent : "transparent"
    }
}
