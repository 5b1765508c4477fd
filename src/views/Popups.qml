pragma Singleton
import QtQuick
import QtQuick.Templates as T

// Where the bubble's menus and help texts may open: inside the shelf, the only part of the
// bubble's window that takes clicks and, without a compositor, is drawn at all.
QtObject {
    // How far a popup keeps from the bubble's edge.
    readonly property real inset: 8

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

    // Places `popup`, `size` big, beside `item`, as a menu or a help text opens: under it, or
    // above it where there is no room below, `gap` away, so that the item stays in view; its
    // right edge on the right of `across` (`alignRight`) or its left edge on its left, shifted
    // sideways as far as it takes to keep inside the shelf, clear of the bubble's rounded edge
    // by `inset`. Sets the popup's margins to that room as well, and returns where it goes in
    // the coordinates of the popup's parent.
    function beside(popup: T.Popup, item: Item, across: Item, size: size, gap: real,
                    alignRight: bool): point {
        const shelf = area(item);
        const room = Qt.rect(shelf.x + inset, shelf.y + inset, shelf.width - 2 * inset,
                             shelf.height - 2 * inset);
        keepInside(popup, item, room);
        const own = item.mapToItem(null, 0, 0, item.width, item.height);
        let y = own.y + own.height + gap;
        if (y + size.height > room.y + room.height) {
            const above = own.y - gap - size.height;
            const roomBelow = room.y + room.height - own.y - own.height;
            y = above >= room.y || own.y - room.y >= roomBelow ? above : y;
        }
        y = Math.max(room.y, Math.min(y, room.y + room.height - size.height));
        const span = across.mapToItem(null, 0, 0, across.width, across.height);
        let x = alignRight ? span.x + span.width - size.width : span.x;
        x = Math.max(room.x, Math.min(x, room.x + room.width - size.width));
        const at = popup.parent ? popup.parent.mapFromItem(null, x, y) : Qt.point(x, y);
        return Qt.point(at.x, at.y);
    }
}
