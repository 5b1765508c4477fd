pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The strip within its window. Docked, the window is the strip's own size and the strip fills
// its middle; floating, the view spans the screen's width (the window holds the part around the
// strip) and the strip stands at the bottom, on the left, in the middle or on the right as
// `ui.alignment` says, from where the user can drag it to another of the three places. The
// strip's frame goes to `ui` on every change.
Item {
    id: root

    required property StripFace face
    required property StripUI ui
    // The appearance the window is dressed in.
    property bool dark: false
    // The surfaces are drawn opaque where no compositing manager shows the desktop through them.
    property bool opaque: false
    // False until the strip made its first appearance.
    property bool shown: false
    // 0 before the first appearance, 1 once the strip stands: eased under reduced motion, else
    // a spring of response 0.4, damping 1.0.
    readonly property real appear: Motion.reduceMotion ? eased : springIn.value
    property real eased: 0

    // The room below a floating strip: the window reaches this far below it, down to the
    // panel's top, so the strip stands 8 points above the panel with room for its shadow.
    readonly property real floor: 8
    readonly property rect frame: Qt.rect(strip.x, strip.y, strip.width, strip.height)

    onFrameChanged: ui.report(frame)
    Component.onCompleted: ui.report(frame)

    Binding {
        target: root.ui
        property: "badge"
        value: strip.badgeFrame.width > 0 ? Qt.rect(strip.x + strip.badgeFrame.x, strip.y + strip.badgeFrame.y, strip.badgeFrame.width, strip.badgeFrame.height)
                                          : Qt.rect(0, 0, 0, 0)
    }

    Binding {
        target: Theme
        property: "dark"
        value: root.dark
    }
    Binding {
        target: Theme
        property: "opaque"
        value: root.opaque
    }

    StripDrag {
        id: mover
        ui: root.ui
        width: root.width
        stripWidth: strip.width
        reduceMotion: Motion.reduceMotion
    }

    StripView {
        id: strip
        objectName: "strip"
        face: root.face
        ui: root.ui
        docked: root.ui.docked
        width: implicitWidth
        height: implicitHeight
        x: root.ui.docked ? (root.width - width) / 2 : mover.x
        y: root.ui.docked ? (root.height - height) / 2 : root.height - root.floor - height
        opacity: root.appear
        scale: 0.92 + 0.08 * root.appear

        onDragged: translation => mover.change(translation)
        onReleased: (translation, velocity) => mover.end(translation, velocity)
    }

    // The first appearance, a moment after the window shows.
    Timer {
        interval: Motion.scaled(150)
        running: true
        onTriggered: {
            root.shown = true;
            if (Motion.reduceMotion)
                easeIn.start();
            else
                springIn.target = 1;
        }
    }
    NumberAnimation {
        id: easeIn
        target: root
        property: "eased"
        to: 1
        duration: Motion.scaled(200)
        easing.type: Easing.OutQuad
    }
    SpringAnimator {
        id: springIn
        target: 0
        response: 0.4
        damping: 1.0
    }
}
