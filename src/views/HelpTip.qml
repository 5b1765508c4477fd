pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// Help text shown under the view it fills while the pointer rests on it, or above the view
// where there is no room below, on the opaque surface: it stays inside the bubble's shelf
// (`Popups.beside`).
Item {
    id: help

    property string text
    // False while something else stands where the text would show (the view's own menu).
    property bool allowed: true
    // What the text leaves in view, opening under it or above it: the view, or the row it
    // tells about.
    property Item keepsInView: help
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
            const size = Qt.size(implicitWidth, implicitHeight);
            const at = Popups.beside(tip, help.keepsInView, help, size, 4, false);
            x = at.x;
            y = at.y;
        }

        contentItem: Text {
            textFormat: Text.PlainText
            text: tip.text
            wrapMode: Text.Wrap
            font.pointSize: 11 * Theme.point
            color: Theme.primary
        }

        background: PopupPanel {
            cornerRadius: 5
        }
    }
}
