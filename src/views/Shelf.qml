pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The bubble's content: today and the week, the accounts, and the month, side by side.
// (186 + 268 + 180 + 2 × 35 + 2 × 18 = 740 of the bubble's 744 points.)
Item {
    id: shelf

    required property Store store
    required property BubbleActions actions
    // The part of the shelf inside the bubble's outline while it grows or shrinks.
    property rect revealed: Qt.rect(0, 0, width, height)

    ShelfModels {
        id: models
        store: shelf.store
        actions: shelf.actions
    }

    // Closes the innermost thing a column has open; false when there is none.
    function closeInnermost(): bool {
        return accountsColumn.closeInnermost();
    }

    implicitWidth: 744
    implicitHeight: 222

    Row {
        x: 18
        y: 18
        height: shelf.height - 36

        TodayColumn {
            width: 186
            height: parent.height
            store: shelf.store
            revealed: Qt.rect(shelf.revealed.x - 18, shelf.revealed.y - 18, shelf.revealed.width, shelf.revealed.height)
        }
        Rule {
            height: parent.height
        }
        AccountsColumn {
            id: accountsColumn
            objectName: "accountsColumn"
            width: 268
            height: parent.height
            accounts: models.accounts
            login: models.login
        }
        Rule {
            height: parent.height
        }
        MonthColumn {
            objectName: "monthColumn"
            width: 180
            height: parent.height
            month: models.month
        }
    }
}
