pragma Singleton
import QtQuick
import QtQuick.Templates as T

// Where the bubble's menus and help texts may open: inside the shelf, the only part of the
// bubble's window that takes clicks and, without a compositor, is drawn at all.
QtObject {
    // The window's root item, as large as the window.
    function top(item: Item): Item {
        let p = item;
        while (p.parent)
            p = p.parent;
        return p;
    }

    // The shelf that `item` is in, in the window's coordinates; the whole window, less a small
    // margin, for an item outside a shelf.
    function area(item: Item): rect {
        for (let p = item; p; p = p.parent) {
            if (p instanceof Shelf)
                return p.mapToItem(null, 0, 0, p.width, p.height);
        }
        const root = top(item);
        return Qt.rect(4, 4, root.width - 8, root.height - 8);
    }

    // Sets the popup's margins so that it keeps inside `area` of `item`'s window.
    function keepInside(popup: T.Popup, item: Item, area: rect) {
        const root = top(item);
        popup.leftMargin = area.x;
        popup.topMargin = area.y;
        popup.rightMargin = root.width - area.x - area.width;
        popup.bottomMargin = root.height - area.y - area.height;
    }
}
