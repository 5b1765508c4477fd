pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// Help text shown under the view it fills while the pointer rests on it, or above the view
// where there is no room below: it stays inside the bubble's shelf (`Popups.area`).
Item {
    id: help

    property string text
    // False while something else stands where the text would show (the view's own menu).
    property bool allowed: true
    // The help text's own object name, for finding it.
    property alias tipName: tip.objectName

    anchors.fill: parent

    HoverHandler {
        id: hover
    }

    T.ToolTip {
        id: tip
        objectName: "tip"
        text: help.text
        visible: hover.hovered && help.allowed && help.text !== ""
        delay: 600
        margins: 4
        padding: 6
        implicitWidth: Math.min(240, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: implicitContentHeight + topPadding + bottomPadding

        onAboutToShow: {
            const area = Popups.area(help);
            Popups.keepInside(tip, help, area);
            const bottom = help.mapToItem(null, 0, help.height).y;
            y = bottom + 4 + implicitHeight <= area.y + area.height ? help.height + 4
                                                                     : -implicitHeight - 4;
        }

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
