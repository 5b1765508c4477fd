pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// One month as day tiles, seven to a row, each tinted by the tokens of its day. Today and the
// day under the pointer are outlined; days off have an outline of the accent colour of their
// own. A right-click on today or a later day offers to mark it off.
Item {
    id: grid

    // The column's model, which keeps the day under the pointer, and this grid's page in it.
    required property MonthModel month
    required property int index
    // The month's days in rows of seven; blanks before the first and after the last day.
    required property var cells
    required property int rows
    // The heat palette, by level 0 to 4.
    required property list<color> heat

    readonly property real gap: 3
    readonly property real rowHeight: 18
    readonly property real cellWidth: (width - 6 * gap) / 7

    implicitWidth: 180
    implicitHeight: 6 * rowHeight + 5 * gap

    // Behind the tiles, which take no pointer events of their own.
    PointerTracker {
        anchors.fill: parent
        onMove: point => {
            if (point)
                grid.month.point(grid.index, point.x, point.y, grid.width);
            else
                grid.month.leave();
        }
    }

    MouseArea {
        objectName: "dayOffArea"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => {
            grid.month.point(grid.index, mouse.x, mouse.y, grid.width);
            const id = grid.month.hoveredId;
            if (!grid.month.canTakeOff(id) && !grid.month.isDayOff(id))
                return;
            dayMenu.day = id;
            dayOff.checked = grid.month.isDayOff(id);
            dayMenu.popup(grid, mouse.x, mouse.y);
        }
    }

    PopupMenu {
        id: dayMenu
        objectName: "dayMenu"
        property string day
        minimumWidth: 110

        PopupMenuItem {
            id: dayOff
            objectName: "dayOff"
            text: "Day Off"
            checkable: true
            onTriggered: grid.month.toggleDayOff(dayMenu.day)
        }
    }

    Repeater {
        model: grid.cells

        delegate: Item {
            id: tile

            required property var modelData
            required property int index

            readonly property bool blank: modelData.blank
            readonly property int level: blank ? 0 : modelData.level
            readonly property bool future: !blank && modelData.future
            readonly property bool today: !blank && modelData.today
            readonly property bool dayOff: !blank && modelData.dayOff
            readonly property bool hovered: !blank && modelData.id === grid.month.hoveredId

            objectName: blank ? "" : "day " + modelData.id
            x: (index % 7) * (grid.cellWidth + grid.gap)
            y: Math.floor(index / 7) * (grid.rowHeight + grid.gap)
            width: grid.cellWidth
            height: grid.rowHeight
            visible: !blank

            Rectangle {
                objectName: "fill"
                anchors.fill: parent
                radius: 5
                color: tile.future ? "transparent" : grid.heat[tile.level]
            }

            Rectangle {
                objectName: "dayOffMark"
                anchors.fill: parent
                anchors.margins: 1
                radius: 4
                visible: tile.dayOff
                color: Theme.faded(Theme.accent, 0.12)
                border.width: 1.5
                border.color: Theme.accent
            }

            Text {
                objectName: "number"
                anchors.centerIn: parent
                text: tile.blank ? "" : tile.modelData.number
                font.pointSize: 8.5 * Theme.point
                font.weight: tile.today ? Font.Bold : Font.Medium
                // Readable on every tile: black on the two brightest greens in either look.
                color: tile.level >= 3 ? "#000000" : tile.future ? Theme.secondary : Theme.primary
            }

            // Drawn inside the tile's edge: the strongest on today, even while another day is
            // under the pointer.
            Rectangle {
                objectName: "outline"
                anchors.fill: parent
                radius: 5
                color: "transparent"
                visible: tile.today || tile.hovered
                border.width: 1.25
                border.color: Theme.faded(Theme.primary, tile.today ? 0.55 : 0.35)
            }
        }
    }
}
