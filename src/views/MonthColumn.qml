pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// The right-hand column of the bubble: one month at a time as a calendar of days tinted by the
// tokens that went through the proxy, the month's name with arrows to step between months, the
// weekday initials, and a caption summing up the month or the day under the pointer.
Column {
    id: column

    required property MonthModel month

    // The heat palette by level: a faint tile for a quiet day, then ever stronger greens.
    readonly property list<color> heat: [
        Theme.faded(Theme.primary, 0.07),
        Theme.faded(Theme.green, 0.30),
        Theme.faded(Theme.green, 0.52),
        Theme.faded(Theme.green, 0.76),
        Theme.green
    ]

    // The day the keyboard goes on to in a page the pager has yet to make.
    property string coming: ""

    width: 180
    spacing: 5

    // A step from the month shown; a swipe still settling ends first on the nearest month.
    function step(by: int) {
        if (pager.moving)
            pager.cancelFlick();
        column.month.step(by);
    }

    // The keyboard went past the shown month's edge towards `day`: the month beside it shows,
    // with the keyboard on that day. Beyond the first and the last month it stays.
    function cross(by: int, day: string) {
        if (by > 0 ? !column.month.canGoForward : !column.month.canGoBack)
            return;
        step(by);
        const grid = pager.itemAtIndex(column.month.current) as MonthGrid;
        if (grid)
            grid.focusDay(day);
        else
            coming = day;
    }

    component StepButton: T.AbstractButton {
        id: step

        property string symbol

        implicitWidth: 18
        implicitHeight: 16
        padding: 0
        hoverEnabled: true
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {
            shown: step.visualFocus
        }

        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: step.symbol
                size: 9
                color: step.enabled ? Theme.secondary : Theme.faded(Theme.secondary, 0.3)
            }
        }
    }

    Item {
        width: column.width
        height: Math.max(title.implicitHeight, stepper.implicitHeight)

        StripLabel {
            id: title
            objectName: "title"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: column.month.title
        }

        Row {
            id: stepper
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            StepButton {
                objectName: "back"
                symbol: "chevron.left"
                text: "Previous Month"
                enabled: column.month.canGoBack
                onClicked: column.step(-1)
            }
            StepButton {
                objectName: "forward"
                symbol: "chevron.right"
                text: "Next Month"
                enabled: column.month.canGoForward
                onClicked: column.step(1)
            }
        }
    }

    // One line; a new text rolls in over the former one.
    Item {
        id: caption

        readonly property string text: column.month.caption
        property string former: ""
        readonly property real roll: rollIn.value

        width: column.width
        height: captionText.implicitHeight

        onTextChanged: {
            former = captionText.text;
            captionText.text = text;
            rollIn.jump(0);
            rollIn.target = 1;
        }

        SpringAnimator {
            id: rollIn
            target: 1
            response: 0.3
            damping: 1.0
        }

        Text {
            id: captionText
            objectName: "caption"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: column.month.caption
            opacity: caption.roll
            // One size, however long the line, small enough for a month's three figures; a
            // longer line is cut short at its end.
            font.pointSize: 9.5 * Theme.point
            elide: Text.ElideRight
            maximumLineCount: 1
            color: column.month.hovering ? Theme.primary : Theme.secondary
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: caption.former
            visible: caption.roll < 1
            opacity: 1 - caption.roll
            font: captionText.font
            elide: Text.ElideRight
            maximumLineCount: 1
            color: captionText.color
        }
    }

    Item {
        width: column.width
        height: weekdays.height + 2

        Row {
            id: weekdays
            y: 2

            Repeater {
                model: column.month.weekdays

                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    width: column.width / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font.pointSize: 9 * Theme.point
                    font.weight: Font.Medium
                    color: Theme.secondary
                }
            }
        }
    }

    // One page per month, oldest at the left; it opens on the newest. Swiping settles on a
    // month; the stepper scrolls to one with a spring of response 0.4, damping 1.0.
    ListView {
        id: pager
        objectName: "pager"

        width: 180
        height: 6 * 18 + 5 * 3
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: column.month
        onMovementStarted: scroll.jump(contentX)
        onMovementEnded: column.month.show(Math.round((contentX - originX) / width))
        Component.onCompleted: {
            positionViewAtIndex(column.month.current, ListView.Beginning);
            scroll.jump(contentX);
        }

        delegate: MonthGrid {
            width: pager.width
            height: pager.height
            // At rest the pager draws its month alone: where its edge falls inside a pixel, the
            // month beside it would show a column of its tiles there.
            visible: index === column.month.current || pager.moving || scroll.running
            month: column.month
            heat: column.heat
            onCrossed: (by, day) => column.cross(by, day)
            Component.onCompleted: {
                if (column.coming !== "" && index === column.month.current) {
                    focusDay(column.coming);
                    column.coming = "";
                }
            }
        }
    }

    SpringAnimator {
        id: scroll
        response: 0.4
        damping: 1.0
    }
    Binding {
        target: pager
        property: "contentX"
        value: scroll.value
        when: scroll.running
        restoreMode: Binding.RestoreNone
    }
    Connections {
        target: column.month
        function onShownChanged() {
            if (pager.moving)
                return;
            // A spring already gliding turns towards the new month with its speed.
            if (!scroll.running)
                scroll.jump(pager.contentX);
            scroll.target = pager.originX + column.month.current * pager.width;
            // Without motion the spring is at its target at once.
            if (!scroll.running)
                pager.contentX = scroll.value;
        }
    }
}
