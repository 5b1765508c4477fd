pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brindle

// One account of the accounts column: its logo, name and status line, at most one action
// button (or, without one, when its week renews), the "more" menu, and the confirmation of a
// removal or a saved reset while one is asked. Everything shown comes from the model's row;
// every action is one of the model's operations.
Item {
    id: row

    required property AccountsModel accounts
    required property string accountId
    required property string name
    required property string provider
    required property string line
    required property string lineHue
    required property string need
    required property string needText
    required property string resetTime
    required property string resetNote
    required property string resetHelp
    required property bool faded
    required property bool paused
    required property bool inUse
    required property string again
    required property bool offersReset
    required property bool resetUsable
    required property string resetItem
    required property string pauseItem
    required property string asking
    required property string question
    required property string moreName
    required property list<string> models
    required property list<string> modelHues
    required property string asOf

    readonly property bool hovered: hover.hovered

    // The arrow keys on the "more" button ask for the row `by` rows away.
    signal stepFocus(int by)

    function focusMore() {
        moreButton.forceActiveFocus(Qt.TabFocusReason);
    }

    implicitWidth: 268
    implicitHeight: main.height + limits.height + confirmation.height

    // The keyboard follows the question: into it as it is asked from the "more" menu, and back
    // to the "more" button when it folds away, with the ring where it showed.
    property bool ring: false
    onAskingChanged: {
        if (asking !== "") {
            // Asked from the menu, which still has the keyboard it took from the button.
            const fromMenu = more.visible && more.opener === moreButton;
            if (!fromMenu && !moreButton.activeFocus)
                return;
            ring = fromMenu ? more.openerRing : moreButton.visualFocus;
            dismissButton.forceActiveFocus(ring ? Qt.TabFocusReason : Qt.OtherFocusReason);
        } else if (dismissButton.activeFocus || confirmButton.activeFocus) {
            moreButton.forceActiveFocus(ring ? Qt.TabFocusReason : Qt.OtherFocusReason);
        }
    }

    HoverHandler {
        id: hover
    }

    RowLayout {
        id: main
        width: row.width
        // A notice on two lines makes the row taller.
        height: Math.max(40, texts.implicitHeight + 4)
        spacing: 8

        Item {
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26

            Logo {
                objectName: "logo"
                anchors.fill: parent
                provider: row.provider
                size: 26
                saturation: row.faded ? 0.2 : 1
                opacity: row.paused ? 0.5 : 1
            }

            // Served a request within the last two minutes.
            Rectangle {
                objectName: "inUse"
                visible: row.inUse
                x: parent.width - width / 2 - 2
                y: parent.height - height / 2 - 2
                width: 8 + 2 * 1.5
                height: width
                radius: width / 2
                color: Theme.green
                border.width: 1.5
                border.color: Theme.white

                HelpTip {
                    text: "In use now"
                }
            }
        }

        Column {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                id: nameText
                objectName: "name"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 12 * Theme.point
                font.weight: Font.Medium
                color: Theme.primary

                // A name cut short shows whole while the pointer rests on it, clear of the
                // row's status and reset time.
                HelpTip {
                    text: nameText.truncated ? row.name : ""
                    tipName: "nameTip"
                    keepsInView: main
                }
            }

            Text {
                objectName: "line"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: row.line
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pointSize: 11 * Theme.point
                color: Theme.ink(row.lineHue)
            }

            // Figures the proxy has not refreshed for a while say since when they stand.
            Text {
                objectName: "asOf"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: row.asOf !== ""
                width: parent.width
                text: row.asOf
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 10 * Theme.point
                color: Theme.secondary
            }
        }

        PillStyle {
            objectName: "action"
            visible: row.needText !== ""
            text: row.needText
            onClicked: row.accounts.act(row.accountId)
        }

        Spinner {
            objectName: "progress"
            visible: row.need === "progress"
        }

        Item {
            objectName: "reset"
            visible: row.need === "" && row.resetTime !== ""
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: resetColumn.implicitWidth
            implicitHeight: resetColumn.implicitHeight

            Column {
                id: resetColumn
                anchors.right: parent.right

                Text {
                    objectName: "resetTime"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.right: parent.right
                    text: row.resetTime
                    font.pointSize: 11.5 * Theme.point
                    font.weight: Font.DemiBold
                    color: Theme.primary
                }

                Text {
                    objectName: "resetNote"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.right: parent.right
                    text: row.resetNote
                    font.pointSize: 10 * Theme.point
                    color: Theme.secondary
                }
            }

            HelpTip {
                text: row.resetHelp
            }
        }

        T.AbstractButton {
            id: moreButton
            objectName: "more"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 22
            hoverEnabled: true
            // Full strength also where the keyboard is.
            opacity: row.hovered || visualFocus ? 1 : 0.35
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: row.moreName

            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "ellipsis"
                    size: 14
                    color: Theme.primary
                }
            }

            onClicked: more.openAt(moreButton)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onUpPressed: row.stepFocus(-1)
            Keys.onDownPressed: row.stepFocus(1)

            FocusRing {
                shown: moreButton.visualFocus
            }
        }
    }

    PopupMenu {
        id: more
        objectName: "moreMenu"

        PopupMenuItem {
            objectName: "again"
            text: row.again
            onTriggered: row.accounts.again(row.accountId)
        }
        PopupMenuItem {
            objectName: "useReset"
            shown: row.offersReset
            enabled: row.resetUsable
            text: row.resetItem
            onTriggered: row.accounts.askReset(row.accountId)
        }
        PopupMenuItem {
            objectName: "pause"
            text: row.pauseItem
            onTriggered: row.accounts.togglePause(row.accountId)
        }
        PopupMenuSeparator {}
        PopupMenuItem {
            objectName: "remove"
            text: "Remove…"
            onTriggered: row.accounts.askRemove(row.accountId)
        }
    }

    // The account's per-model windows, under its own figures: they hold back one model only
    // and count in no pool.
    Column {
        id: limits
        objectName: "models"
        x: 34
        y: main.height
        width: row.width - x
        height: row.models.length > 0 ? implicitHeight + 4 : 0
        visible: row.models.length > 0
        spacing: 1

        Repeater {
            model: row.models

            Text {
                textFormat: Text.PlainText
                required property string modelData
                required property int index

                objectName: "modelLimit"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: limits.width
                text: modelData
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 10 * Theme.point
                color: Theme.ink(row.modelHues[index] ?? "secondary")
            }
        }
    }

    // The question and its two answers, unfolding under the row while one is asked.
    Item {
        id: confirmation
        objectName: "confirmation"

        readonly property bool open: row.asking !== ""
        readonly property real fullHeight: questionColumn.implicitHeight + 8

        y: main.height + limits.height
        width: row.width
        height: heightSpring.value
        opacity: opacitySpring.value
        visible: open || height > 0.5
        clip: true

        SpringAnimator {
            id: heightSpring
            target: confirmation.open ? confirmation.fullHeight : 0
            response: 0.3
            damping: 1.0
            reduceMotion: row.accounts.reduceMotion
        }
        SpringAnimator {
            id: opacitySpring
            target: confirmation.open ? 1 : 0
            response: 0.3
            damping: 1.0
            reduceMotion: row.accounts.reduceMotion
        }

        Column {
            id: questionColumn
            width: parent.width
            spacing: 6

            Text {
                objectName: "question"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: row.question
                wrapMode: Text.Wrap
                font.pointSize: 11.5 * Theme.point
                font.weight: Font.Medium
                color: Theme.primary
            }

            Row {
                anchors.right: parent.right
                spacing: 6

                PillStyle {
                    id: dismissButton
                    objectName: "dismiss"
                    text: "Cancel"
                    onClicked: row.accounts.dismiss(row.accountId)
                }
                PillStyle {
                    id: confirmButton
                    objectName: "confirm"
                    text: row.asking === "remove" ? "Remove" : "Use Reset"
                    kind: row.asking === "remove" ? PillStyle.Destructive : PillStyle.Prominent
                    onClicked: row.accounts.confirm(row.accountId)
                }
            }
        }
    }
}
