pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// The bubble's small menus (an account's "more" menu, the add menu): a rounded panel with one
// line per item, opaque. It opens under the control it belongs to, or above it when there is no
// room below, leaving that control in view, and always inside the bubble's shelf: only the shelf
// takes clicks, and without a compositor only the bubble's outline is drawn.
T.Menu {
    id: menu

    // The panel is at least this wide, and as wide as its widest item.
    property real minimumWidth: 160
    // The widest item's own width, in the font in use (the list's content width is always 0).
    readonly property real widest: {
        let most = 0;
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i);
            if (menu.offers(item))
                most = Math.max(most, item.implicitWidth);
        }
        return most;
    }
    // The items' heights and the padding: the panel's height before it is laid out.
    readonly property real tallness: {
        let sum = topPadding + bottomPadding;
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i);
            if (menu.offers(item))
                sum += item.implicitHeight;
        }
        return sum;
    }

    // Whether `item` is one of the lines the menu shows (a separator always is).
    function offers(item: Item): bool {
        if (!item)
            return false;
        const line = item as PopupMenuItem;
        return !line || line.shown;
    }

    // The control that opened the menu, which has the keyboard back when the menu closes, with
    // its ring if it showed one.
    property T.Control opener: null
    property bool openerRing: false

    // Opens the menu at `button`, right-aligned with it.
    function openAt(button: T.Control) {
        openBeside(button, button, true);
    }

    // Opens the menu beside `item` (`Popups.beside`), for `control`, which opened it.
    function openBeside(item: Item, control: T.Control, alignRight: bool) {
        opener = control;
        openerRing = control !== null && control.visualFocus;
        const size = Qt.size(implicitWidth, tallness);
        const at = Popups.beside(menu, item, item, size, 2, alignRight);
        popup(at.x, at.y);
    }

    onClosed: {
        const control = opener;
        opener = null;
        if (!control || !control.visible || !control.enabled)
            return;
        // Unless something else took the keyboard, back to where it was: the menu handed it to
        // the window as it closed, which drops the ring.
        const now = control.Window.activeFocusItem;
        if (now && now !== control && now !== control.Window.contentItem)
            return;
        if (openerRing) {
            control.focus = false;
            control.forceActiveFocus(Qt.TabFocusReason);
        } else {
            control.forceActiveFocus(Qt.OtherFocusReason);
        }
    }

    implicitWidth: Math.max(minimumWidth, widest + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 4

    delegate: PopupMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: PopupPanel {
        cornerRadius: 8
    }
}
