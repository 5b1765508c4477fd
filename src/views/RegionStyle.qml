pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// A button for a larger clickable area that highlights as a whole. Give it its label as
// `contentItem`; a rounded highlight, `inset` inside the label's bounds, lies behind it.
T.AbstractButton {
    id: region

    property bool selected: false
    property real cornerRadius: 14
    property real inset: 0

    // 0 at rest, 1 pressed: an ease-out of 0.1 s going down, a spring of response 0.3,
    // damping 1.0 coming back.
    readonly property real press: down ? pressing : release.value
    property real pressing: 0
    // 0 outside, 1 under the pointer, through a spring of response 0.3, damping 1.0.
    readonly property real hover: hoverSpring.value

    SpringAnimator {
        id: hoverSpring
        target: region.hovered ? 1 : 0
        response: 0.3
        damping: 1.0
    }
    SpringAnimator {
        id: release
        response: 0.3
        damping: 1.0
    }
    NumberAnimation {
        id: pressIn
        target: region
        property: "pressing"
        to: 1
        duration: Motion.scaled(100)
        easing.type: Easing.OutQuad
    }
    // Each motion starts from where the other left the press.
    onDownChanged: {
        if (down) {
            pressing = release.value;
            pressIn.restart();
        } else {
            pressIn.stop();
            release.jump(pressing);
            release.target = 0;
        }
    }

    // The highlight's opacity of the primary colour: 13% pressed, else 10% selected, else 7%
    // hovered, else none.
    readonly property real liftedShare: selected ? 0.10 : 0.07 * hover
    readonly property real fillShare: liftedShare + (0.13 - liftedShare) * press

    hoverEnabled: true
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Binding {
        target: region.contentItem
        property: "scale"
        value: 1 - 0.02 * region.press
    }

    background: Item {
        Rectangle {
            objectName: "highlight"
            anchors.fill: parent
            anchors.margins: region.inset
            radius: region.cornerRadius
            color: Theme.faded(Theme.primary, region.fillShare)
        }
    }
}
