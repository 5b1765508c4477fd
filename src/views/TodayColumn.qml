pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The bubble's left column: today's pace as a ring, a figure and a word, one sentence of
// advice, today's tokens and their cost, and the week at the bottom.
Item {
    id: column

    required property Store store
    // The part of the column that the bubble's outline shows now. The software renderer clips a
    // ring only while it overlaps the clip, so one wholly outside is hidden here.
    property rect revealed: Qt.rect(0, 0, width, height)

    readonly property TodayModel today: TodayModel {
        store: column.store
    }

    implicitWidth: 186

    Row {
        id: head
        spacing: 10

        PaceRing {
            objectName: "ring"
            visible: column.revealed.x < x + width && x < column.revealed.x + column.revealed.width && column.revealed.y < y + height && y < column.revealed.y + column.revealed.height
            width: 50
            height: 50
            lineWidth: 7.5
            percent: column.today.ring
            color: Theme.shade(column.today.ringRole)
            reduceMotion: Motion.reduceMotion
        }

        Column {
            id: stack
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1

            StripLabel {
                text: "DAILY PACE"
            }
            Row {
                visible: column.today.hasPace
                spacing: 4

                Figure {
                    id: figure
                    objectName: "figure"
                    value: column.today.pace
                    size: 27
                    cap: 999
                    color: Theme.ink(column.today.figureRole)
                }
                Text {
                    objectName: "word"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.baseline: figure.baseline
                    // A wide figure leaves the word less room: it shrinks a little, then ends
                    // in an ellipsis.
                    width: Math.min(implicitWidth, column.width - stack.x - figure.width - 4)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: 0.8 * font.pointSize
                    elide: Text.ElideRight
                    text: column.today.word
                    font.pointSize: 11 * Theme.point
                    font.weight: Font.DemiBold
                    color: Theme.ink(column.today.wordRole)
                }
            }
            Text {
                objectName: "dash"
                textFormat: Text.PlainText
                visible: !column.today.hasPace
                text: column.today.noPace
                font.pointSize: 27 * Theme.point
                font.weight: Font.DemiBold
                color: Theme.secondary
            }
        }
    }

    // The advice takes the lines left free between the head and what stays below it, the
    // tokens and the week; a longer sentence ends in an ellipsis and shows whole in its tip.
    Text {
        id: advice
        objectName: "advice"
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: column.today.advice
        anchors.top: head.bottom
        anchors.topMargin: 8
        width: column.width
        text: column.today.advice
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: Math.max(1, Math.floor(room / adviceMetrics.lineSpacing))
        font.pointSize: 11 * Theme.point
        color: Theme.primary

        readonly property real room: week.y - y - 4 -
                                     (spend.visible ? spend.anchors.topMargin + spend.height : 0)

        FontMetrics {
            id: adviceMetrics
            font: advice.font
        }
        HelpTip {
            text: advice.truncated ? column.today.advice : ""
        }
    }

    Spend {
        id: spend
        objectName: "spend"
        visible: column.today.showsSpend
        anchors.top: advice.bottom
        anchors.topMargin: 4
        width: column.width
        tokens: column.today.spendTokens
        money: column.today.spendMoney
        when: "today"
    }

    WeekLine {
        id: week
        objectName: "week"
        anchors.bottom: parent.bottom
        width: column.width
        model: column.today
    }
}
