pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The middle column of the bubble: the accounts of the summary, one row each, under a label
// with their tally and the plus that adds one; a new account's sign-in shows at the end.
Item {
    id: column

    required property AccountsModel accounts
    required property LoginModel login

    // Folds away a question asked under an account; false when none is asked.
    function closeInnermost(): bool {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i) as AccountRow;
            if (row && row.asking !== "") {
                row.accounts.dismiss(row.accountId);
                return true;
            }
        }
        return false;
    }

    implicitWidth: 268
    implicitHeight: header.height + 10 + stack.height

    Item {
        id: header
        width: column.width
        height: Math.max(labels.implicitHeight, plus.implicitHeight)

        Column {
            id: labels
            anchors.left: parent.left
            anchors.right: plus.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            StripLabel {
                text: "ACCOUNTS"
            }

            Text {
                objectName: "tally"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: column.accounts.tally
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 11 * Theme.point
                color: Theme.secondary
            }
        }

        AddMenu {
            id: plus
            objectName: "add"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            login: column.login
        }
    }

    Flickable {
        id: list
        objectName: "list"

        // Scrolls as little as needed to show the rows from `top`, `tall` points high.
        function show(top: real, tall: real) {
            contentY = Math.max(0, Math.min(top, Math.max(contentY, top + tall - height)));
        }

        // Wider than the column by the focus ring's reach on either side, so that the ring
        // around a button at the column's edge is not cut.
        x: -4
        y: header.height + 10
        width: column.width + 8
        height: Math.max(0, column.height - y)
        contentWidth: width
        contentHeight: stack.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A question folding away leaves no empty room at the end.
        onContentHeightChanged: contentY = Math.max(0, Math.min(contentY, contentHeight - height))

        Column {
            id: stack
            x: 4
            width: column.width
            spacing: 6

            Repeater {
                id: rows
                model: column.accounts

                delegate: AccountRow {
                    required property int index

                    width: stack.width
                    accounts: column.accounts
                    onStepFocus: by => {
                        const next = rows.itemAt(index + by) as AccountRow;
                        if (!next)
                            return;
                        next.focusMore();
                        list.show(next.y, next.height);
                    }
                    // The question unfolding under a row, and its buttons, scroll into view.
                    onHeightChanged: {
                        if (asking !== "")
                            list.show(y, height);
                    }
                }
            }

            NewLogin {
                objectName: "newLogin"
                width: stack.width
                visible: column.login.shown
                login: column.login
            }

            Text {
                objectName: "empty"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: stack.width
                visible: column.accounts.showsEmpty
                text: "No accounts yet. Add ChatGPT or Claude with the plus."
                wrapMode: Text.Wrap
                font.pointSize: 11 * Theme.point
                color: Theme.secondary
            }
        }
    }
}
