pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Brindle

// The row of a new account's sign-in: waiting for the browser, added, or not added.
Item {
    id: newLogin

    required property LoginModel login

    implicitWidth: 268
    // A second line of words (where an account went that "Count" leaves out) makes it taller.
    implicitHeight: Math.max(40, texts.implicitHeight + 4)

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Logo {
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            provider: newLogin.login.provider
            size: 26
        }

        Column {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                id: title
                objectName: "title"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: newLogin.login.title
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pointSize: 12 * Theme.point
                font.weight: Font.Medium
                color: Theme.primary

                HelpTip {
                    text: title.truncated ? newLogin.login.title : ""
                    tipName: "titleTip"
                }
            }

            Text {
                objectName: "line"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: newLogin.login.line
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pointSize: 11 * Theme.point
                color: Theme.ink(newLogin.login.lineHue)
            }
        }

        PillStyle {
            objectName: "cancel"
            visible: newLogin.login.phase === "waiting"
            text: "Cancel"
            onClicked: newLogin.login.cancel()
        }

        Symbol {
            objectName: "added"
            visible: newLogin.login.phase === "done"
            name: "checkmark.circle.fill"
            size: 16
            color: Theme.green
        }

        PillStyle {
            objectName: "retry"
            visible: newLogin.login.phase === "failed"
            text: "Try Again"
            onClicked: newLogin.login.retry()
        }
    }
}
