pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// The bubble's small menus (an account's "more" menu, the add menu): a rounded panel with one
// line per item. It opens under the button it belongs to, or above it when there is no room
// below, and always inside the bubble's shelf: only the shelf takes clicks, and without a
// compositor only the bubble's outline is drawn.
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

    // Opens the menu at `button`, right-aligned with it.
    function openAt(button: Item) {
        const area = Popups.area(button);
        Popups.keepInside(menu, button, area);
        const bottom = button.mapToItem(null, 0, button.height).y;
        const below = bottom + 2 + tallness <= area.y + area.height;
        popup(button, button.width - width, below ? button.height + 2 : -tallness - 2);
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

    background: Rectangle {
        radius: 8
        color: Qt.rgba(Theme.frost.r, Theme.frost.g, Theme.frost.b, 0.97)
        border.width: 0.5
        border.color: Theme.frostEdge
    }
}
