pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// One month as day tiles, seven to a row, each tinted by the tokens of its day. Today and the
// day under the pointer are outlined; days that weigh nothing in the schedule have a hollow
// tile, and days marked off an outline of the accent colour of their own. A right-click on today
// or a later day, or Enter on it from the keyboard, offers to mark it off.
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

    // The keyboard went past the month's first or last day, towards `day` in the month `by`
    // months away.
    signal crossed(int by, string day)

    // The keyboard comes to the day `id` of this month.
    function focusDay(id: string) {
        days.day = id;
        days.forceActiveFocus(Qt.TabFocusReason);
        month.pick(id);
    }

    // The keyboard's way to the days, under the pointer's handlers: one stop in the Tab order,
    // where the arrows move from day to day and Enter or the menu key opens the day's menu. The
    // day it is on shows in the caption, as the day under the pointer does.
    T.Control {
        id: days
        objectName: "days"

        // The day key of the day the keyboard is on.
        property string day: ""

        anchors.fill: parent
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Table
        Accessible.name: grid.month.caption

        // Moves `by` cells in the grid: onto a day of this month, or past its first or last day
        // into the month beside it.
        function move(by: int) {
            const cells = grid.cells;
            let at = -1;
            for (let i = 0; i < cells.length; ++i) {
                if (!cells[i].blank && cells[i].id === day)
                    at = i;
            }
            if (at < 0)
                return;
            const to = at + by;
            if (to >= 0 && to < cells.length && !cells[to].blank) {
                day = cells[to].id;
                grid.month.pick(day);
                return;
            }
            // Day keys are calendar dates: stepping them as UTC dates crosses no clock change.
            const next = new Date(day + "T00:00:00Z");
            next.setUTCDate(next.getUTCDate() + by);
            grid.crossed(by > 0 ? 1 : -1, next.toISOString().slice(0, 10));
        }

        onActiveFocusChanged: {
            if (!activeFocus) {
                if (!dayMenu.visible)
                    grid.month.leave();
                return;
            }
            const cells = grid.cells;
            let first = "";
            let chosen = "";
            for (let i = 0; i < cells.length; ++i) {
                if (cells[i].blank)
                    continue;
                if (first === "")
                    first = cells[i].id;
                if (cells[i].id === day || (chosen === "" && cells[i].today))
                    chosen = cells[i].id;
            }
            day = chosen !== "" ? chosen : first;
            grid.month.pick(day);
        }

        Keys.onLeftPressed: move(-1)
        Keys.onRightPressed: move(1)
        Keys.onUpPressed: move(-7)
        Keys.onDownPressed: move(7)
        Keys.onReturnPressed: grid.openDay(day, days)
        Keys.onEnterPressed: grid.openDay(day, days)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Menu) {
                grid.openDay(day, days);
                event.accepted = true;
            }
        }
    }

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
            grid.openDay(grid.month.hoveredId, null);
        }
    }

    // The tile of the day `id`; null for a day of another month.
    function tileOf(id: string): Item {
        for (let i = 0; i < tiles.count; ++i) {
            const tile = tiles.itemAt(i);
            if (tile && tile.objectName === "day " + id)
                return tile;
        }
        return null;
    }

    // Offers to mark the day off, or to unmark it, under its tile (or above it), which stays
    // in view; `opener` has the keyboard back when the menu closes.
    function openDay(id: string, opener: T.Control) {
        const tile = tileOf(id);
        if (!tile || (!month.canTakeOff(id) && !month.isDayOff(id)))
            return;
        dayMenu.day = id;
        dayOff.checked = month.isDayOff(id);
        dayMenu.openBeside(tile, opener, false);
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
        id: tiles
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
            // Weighs nothing in the schedule: a day marked off, or a weekday off.
            readonly property bool off: !blank && modelData.off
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
                // A day off without use is hollow, where a quiet work day is a faint tile.
                color: tile.future || (tile.off && tile.level === 0) ? "transparent"
                                                                     : grid.heat[tile.level]
            }

            Rectangle {
                objectName: "offMark"
                anchors.fill: parent
                radius: 5
                visible: tile.off && !tile.dayOff
                color: "transparent"
                border.width: 1
                border.color: Theme.faded(Theme.primary, 0.25)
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
                textFormat: Text.PlainText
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

            // The keyboard's day: the ring inside the tile, which the pager's edge would cut.
            FocusRing {
                shown: days.visualFocus && !tile.blank && tile.modelData.id === days.day
                anchors.margins: 0
                radius: 5
            }
        }
    }
}
