pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The week under the today column: how much of the week is used and at what pace, a bar with
// today's part and the even-pace mark, the week's tokens, and what is left of the hours window.
Column {
    id: week

    required property TodayModel model

    spacing: 5

    Item {
        id: head
        width: week.width
        height: Math.max(label.height, figure.height)

        // Room for the pace word beside "used", 4 points clear of it. A longer word ("under
        // pace so far") takes the room of "used" before it is shortened.
        readonly property real room: width - label.width - figure.width - usedWord.implicitWidth
                                     - 3 * used.spacing

        Row {
            id: used
            spacing: 4

            StripLabel {
                id: label
                anchors.baseline: figure.baseline
                text: "WEEK"
            }
            Figure {
                id: figure
                objectName: "weekFigure"
                visible: week.model.hasWeek
                value: week.model.weekUsed
                size: 15
                color: Theme.primary
            }
            Text {
                id: usedWord
                objectName: "used"
                textFormat: Text.PlainText
                visible: week.model.hasWeek && weekWordWidth.advanceWidth <= head.room
                anchors.baseline: figure.baseline
                text: "used"
                font.pointSize: 10.5 * Theme.point
                font.weight: Font.Medium
                color: Theme.secondary
            }
        }
        TextMetrics {
            id: weekWordWidth
            font: weekWord.font
            text: week.model.weekWord
        }
        Text {
            id: weekWord
            objectName: "weekWord"
            textFormat: Text.PlainText
            visible: week.model.hasWeek
            anchors.right: parent.right
            y: used.y + figure.y + figure.baselineOffset - baselineOffset
            text: weekWordWidth.advanceWidth <= head.room + usedWord.implicitWidth + used.spacing
                  ? week.model.weekWord : week.model.weekWordShort
            font.pointSize: 10.5 * Theme.point
            font.weight: Font.DemiBold
            color: Theme.ink(week.model.weekRole)
        }
    }

    WeekBar {
        objectName: "weekBar"
        width: week.width
        height: 6
        used: week.model.weekUsed
        today: week.model.weekToday
        even: week.model.weekEven
        color: Theme.shade(week.model.weekRole)
    }

    // The few words, or fewer where a long day and time leave no room for them.
    TextMetrics {
        id: runsOutWidth
        font: runsOut.font
        text: week.model.runsOut
    }
    Text {
        id: runsOut
        objectName: "runsOut"
        textFormat: Text.PlainText
        visible: text !== ""
        width: week.width
        elide: Text.ElideRight
        text: runsOutWidth.advanceWidth <= week.width ? week.model.runsOut : week.model.runsOutShort
        font.pointSize: 10.5 * Theme.point
        font.weight: Font.Medium
        color: Theme.orangeText
    }

    Spend {
        objectName: "weekSpend"
        visible: week.model.showsWeekSpend
        width: week.width
        tokens: week.model.weekSpendTokens
        money: week.model.weekSpendMoney
    }

    Text {
        objectName: "weekNote"
        textFormat: Text.PlainText
        visible: !week.model.showsWeekSpend
        text: week.model.weekNote
        font.pointSize: 10.5 * Theme.point
        color: Theme.secondary
    }

    Text {
        objectName: "shortLeft"
        textFormat: Text.PlainText
        visible: text !== ""
        text: week.model.shortLeft
        font.pointSize: 10.5 * Theme.point
        font.weight: Font.Medium
        color: Theme.ink(week.model.shortRole)
    }
}
