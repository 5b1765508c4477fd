pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Brindle

// The small capsule buttons of the accounts column. Its height is the pill's; the label is
// padded by 0.45 × height on either side.
T.Button {
    id: pill

    enum Kind {
        Plain,
        Prominent,
        Destructive
    }

    property int kind: PillStyle.Plain

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        shown: pill.visualFocus
        cornerRadius: pill.height / 2
    }

    // 0 at rest, 1 pressed: an ease-out of 0.1 s going down, a spring of response 0.3,
    // damping 1.0 coming back.
    readonly property real press: down ? pressing : release.value
    property real pressing: 0
    // 0 outside, 1 under the pointer, through a spring of response 0.3, damping 1.0.
    readonly property real hover: hoverSpring.value

    SpringAnimator {
        id: hoverSpring
        target: pill.hovered ? 1 : 0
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
        target: pill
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

    readonly property color tint: kind === PillStyle.Prominent ? Theme.accent
                                : kind === PillStyle.Destructive ? Theme.red : Theme.primary
    // The fill's opacity at rest, hovered and pressed.
    readonly property real restingShare: kind === PillStyle.Prominent ? 1 : kind === PillStyle.Destructive ? 0.13 : 0.09
    readonly property real hoveredShare: kind === PillStyle.Prominent ? 0.92 : kind === PillStyle.Destructive ? 0.20 : 0.14
    readonly property real pressedShare: kind === PillStyle.Prominent ? 0.80 : kind === PillStyle.Destructive ? 0.26 : 0.20
    readonly property real liftedShare: restingShare + (hoveredShare - restingShare) * hover
    readonly property real fillShare: liftedShare + (pressedShare - liftedShare) * press

    hoverEnabled: true
    implicitHeight: 22
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: 0.45 * height
    rightPadding: 0.45 * height
    topPadding: 0
    bottomPadding: 0
    scale: 1 - 0.03 * press
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        textFormat: Text.PlainText
        text: pill.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pointSize: 12 * Theme.point
        font.weight: pill.kind === PillStyle.Prominent ? Font.DemiBold : Font.Medium
        color: pill.kind === PillStyle.Prominent ? Theme.white
             : pill.kind === PillStyle.Destructive ? Theme.redText : Theme.primary
    }

    background: Rectangle {
        implicitHeight: 22
        radius: height / 2
        color: Theme.faded(pill.tint, pill.fillShare)
    }
}
