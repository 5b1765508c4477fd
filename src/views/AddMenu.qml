pragma ComponentBehavior: Bound
import QtQuick
import QtQml.Models
import QtQuick.Templates as T
import Brindle

// The plus at the head of the accounts column: a menu of the providers a new account can be
// signed in with.
T.AbstractButton {
    id: add

    required property LoginModel login

    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    hoverEnabled: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Add an account"

    contentItem: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.faded(Theme.primary, add.down ? 0.20 : add.hovered ? 0.14 : 0.09)
        }
        Symbol {
            anchors.centerIn: parent
            name: "plus"
            size: 11
            weight: 0.5
            color: Theme.primary
        }
    }

    onClicked: menu.openAt(add)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        shown: add.visualFocus
        cornerRadius: add.width / 2
    }

    HelpTip {
        text: "Add an account"
        // The menu opens where the help text stands.
        allowed: !menu.visible
    }

    PopupMenu {
        id: menu
        objectName: "addMenu"
        minimumWidth: 200
    }

    Instantiator {
        model: add.login.choices
        delegate: PopupMenuItem {
            required property var modelData
            objectName: "add " + modelData.provider
            text: modelData.text
            icon.source: Logos.menuIcon(modelData.provider)
            onTriggered: add.login.add(modelData.provider)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object as PopupMenuItem)
        onObjectRemoved: (index, object) => menu.removeItem(object as PopupMenuItem)
    }
}
