pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// Help text shown under the view it fills while the pointer rests on it.
Item {
    id: help

    property string text

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    T.ToolTip {
        id: tip
        objectName: "tip"
        text: help.text
        visible: hover.hovered && help.text !== ""
        delay: 600
        y: help.height + 4
        margins: 4
        padding: 6
        implicitWidth: Math.min(240, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: implicitContentHeight + topPadding + bottomPadding

        contentItem: Text {
            text: tip.text
            wrapMode: Text.Wrap
            font.pointSize: 11 * Theme.point
            color: Theme.primary
        }

        background: Rectangle {
            radius: 5
            color: Qt.rgba(Theme.frost.r, Theme.frost.g, Theme.frost.b, 0.97)
            border.width: 0.5
            border.color: Theme.frostEdge
        }
    }
}
