pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The bubble's window content: the outline that the model's springs move, its shadow, the neck
// down into the strip, and the shelf, which fades and grows in as the outline opens.
Item {
    id: root

    required property BubbleModel model
    required property Store store
    required property BubbleActions actions

    // The outline drawn on whole points: the springs come to rest a hair away from them, and
    // the shadow and the surface would then cover their edge pixels only in part.
    readonly property rect outline: model.body
    readonly property real bodyLeft: Math.round(outline.x)
    readonly property real bodyTop: Math.round(outline.y)
    readonly property rect body: Qt.rect(bodyLeft, bodyTop, Math.max(0, Math.round(outline.x + outline.width) - bodyLeft), Math.max(0, Math.round(outline.y + outline.height) - bodyTop))
    readonly property real shown: model.content

    // Closes the innermost thing the content has open; false when there is none. Untyped, so
    // that the bubble's controller reads its answer as a variant.
    function closeInnermost() {
        return shelf.closeInnermost();
    }

    HollowShadow {
        objectName: "shadow"
        x: root.body.x
        y: root.body.y
        width: root.body.width
        height: root.body.height
        cornerRadius: 22
        radius: 18
        yOffset: 8
        opacity: 0.2
    }

    Frost {
        objectName: "glass"
        x: root.body.x
        y: root.body.y
        width: root.body.width
        height: root.body.height
        cornerRadius: 22
    }

    BubbleNeck {
        objectName: "neck"
        body: root.body
        widget: root.model.widget
        shelf: root.model.shelf
        cornerRadius: 22
        color: Theme.frost
    }

    // The content is clipped to the outline while it grows.
    Item {
        x: root.body.x
        y: root.body.y
        width: root.body.width
        height: root.body.height
        clip: true

        Shelf {
            id: shelf
            objectName: "shelf"
            x: root.model.shelf.x - root.body.x
            y: root.model.shelf.y - root.body.y
            width: root.model.shelf.width
            height: root.model.shelf.height
            store: root.store
            actions: root.actions
            scale: 0.97 + 0.03 * root.shown
            transformOrigin: Item.Bottom
            // The outline in the shelf's own coordinates, undoing its scale about its bottom
            // centre.
            revealed: Qt.rect(width / 2 + (-x - width / 2) / scale, height + (-y - height) / scale, root.body.width / scale, root.body.height / scale)
            opacity: root.shown
            visible: root.shown > 0
            enabled: root.model.expanded
        }
    }
}
