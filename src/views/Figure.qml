pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The large percentage of the strip and the Today column: a number held within 0…cap and,
// on its baseline, a smaller "%".
Item {
    id: figure

    property real value: 0
    property real size: 27
    property color color: Theme.primary
    property real cap: 100

    // The number shown; a view that has it already rounded (the strip's face) gives it.
    property string text: Fmt.figure(value, cap)

    // The numeric transition: the former number leaves and the new one arrives, moving up when
    // the value grows and down when it falls.
    property string former: ""
    property string latest: ""
    property real latestValue: 0
    // 0 as a new number starts to roll in, 1 when it stands: a spring of response 0.4,
    // damping 1.0.
    readonly property real roll: rollIn.value
    property int direction: 1

    implicitWidth: number.implicitWidth + 0.5 + percentSign.implicitWidth
    implicitHeight: number.implicitHeight
    // Words beside the figure stand on the number's baseline.
    baselineOffset: number.baselineOffset

    Accessible.role: Accessible.StaticText
    Accessible.name: text + "%"

    Component.onCompleted: {
        latest = text;
        latestValue = value;
    }
    onTextChanged: {
        // The first text appears as it is.
        if (latest === "")
            return;
        former = latest;
        direction = value < latestValue ? -1 : 1;
        latest = text;
        latestValue = value;
        rollIn.jump(0);
        rollIn.target = 1;
    }

    SpringAnimator {
        id: rollIn
        objectName: "rollIn"
        target: 1
        response: 0.4
        damping: 1.0
    }

    Text {
        id: number
        objectName: "number"
        textFormat: Text.PlainText
        text: figure.text
        y: (1 - figure.roll) * 0.35 * figure.size * figure.direction
        opacity: figure.roll
        font.pointSize: figure.size * Theme.point
        font.weight: Font.DemiBold
        font.letterSpacing: -0.02 * figure.size
        color: figure.color
    }

    Text {
        textFormat: Text.PlainText
        text: figure.former
        visible: figure.roll < 1
        y: -figure.roll * 0.35 * figure.size * figure.direction
        opacity: 1 - figure.roll
        font: number.font
        color: figure.color
    }

    Text {
        id: percentSign
        objectName: "percentSign"
        textFormat: Text.PlainText
        text: "%"
        x: number.implicitWidth + 0.5
        y: number.baselineOffset - baselineOffset
        font.pointSize: 0.6 * figure.size * Theme.point
        font.weight: Font.DemiBold
        font.letterSpacing: -0.02 * 0.6 * figure.size
        color: figure.color
    }
}
