pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The horizontal week meter: the week's used share in `color`, the part used before today
// lighter, and a mark where an even pace would stand now.
Item {
    id: bar

    property real used: 0
    property real today: 0
    // Percent of the week where an even pace stands now; undefined when unknown.
    property var even: undefined
    property color color: Theme.blue

    readonly property bool hasEven: even !== undefined && even !== null

    // Each value is drawn through a spring of response 0.4, damping 1.0.
    readonly property real shownUsed: usedSpring.value
    readonly property real shownToday: todaySpring.value
    readonly property real shownEven: evenSpring.value
    component BarSpring: SpringAnimator {
        response: 0.4
        damping: 1.0
    }
    BarSpring {
        id: usedSpring
        objectName: "usedSpring"
        target: bar.used
    }
    BarSpring {
        id: todaySpring
        target: bar.today
    }
    BarSpring {
        id: evenSpring
        target: bar.hasEven ? bar.even : 0
    }

    // A filled bar is never shorter than it is high.
    readonly property real usedWidth: shownUsed <= 0 ? 0 : Math.max(height, width * Math.min(shownUsed, 100) / 100)
    readonly property real todayStart: Math.max(0, usedWidth - width * Math.min(Math.max(shownToday, 0), 100) / 100)
    readonly property bool earlierShown: usedWidth - 0.5 > todayStart
    readonly property real markX: Math.min(Math.max(width * shownEven / 100 - 1, 0), width - 2)

    implicitWidth: 180
    implicitHeight: 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.faded(Theme.primary, 0.13)
    }

    Rectangle {
        objectName: "fill"
        width: bar.usedWidth
        height: bar.height
        radius: height / 2
        visible: width > 0
        color: bar.color
    }

    // The week before today: the fill's own capsule, cut off where today begins.
    Item {
        objectName: "earlier"
        width: bar.todayStart
        height: bar.height
        clip: true
        visible: bar.earlierShown

        Rectangle {
            width: bar.usedWidth
            height: bar.height
            radius: height / 2
            color: Theme.plusLighter(bar.color, 0.45)
        }
    }

    Rectangle {
        objectName: "evenMark"
        visible: bar.hasEven
        x: bar.markX
        y: -3
        width: 2
        height: bar.height + 6
        radius: 1
        color: Theme.faded(Theme.primary, 0.8)
    }
}
