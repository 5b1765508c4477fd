pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// A button for a larger clickable area that highlights as a whole. Give it its label as
// `contentItem`; a rounded highlight, `inset` inside the label's bounds, lies behind it.
T.AbstractButton {
    id: region

    property bool selected: false
    property real cornerRadius: 14
    property real inset: 0

    // 0 at rest, 1 pressed: an ease-out of 0.1 s going down, a spring of response 0.3,
    // damping 1.0 coming back.
    property real press: 0
    // 0 outside, 1 under the pointer, through a spring of response 0.3, damping 1.0.
    property real hover: hovered ? 1 : 0
    Behavior on hover { SpringMotion { response: 0.3; dampingFraction: 1.0 } }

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

    states: State {
        name: "pressed"
        when: region.down
        PropertyChanges {
            region.press: 1
        }
    }
    transitions: [
        Transition {
            to: "pressed"
            NumberAnimation {
                property: "press"
                duration: 100
                easing.type: Easing.OutQuad
            }
        },
        Transition {
            from: "pressed"
            SpringMotion {
                property: "press"
                response: 0.3
                dampingFraction: 1.0
            }
        }
    ]
}
