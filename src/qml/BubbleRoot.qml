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

    readonly property rect body: model.body
    readonly property real shown: model.content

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
            objectName: "shelf"
            x: root.model.shelf.x - root.body.x
            y: root.model.shelf.y - root.body.y
            width: root.model.shelf.width
            height: root.model.shelf.height
            store: root.store
            actions: root.actions
            scale: 0.97 + 0.03 * root.shown
            transformOrigin: Item.Bottom
            opacity: root.shown
            visible: root.shown > 0
            enabled: root.model.expanded
        }
    }
}
