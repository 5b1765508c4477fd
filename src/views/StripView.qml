pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// The strip: today's pace as a ring and a figure, the week's use, and the face's mark as a badge
// in the corner. Clicking it opens or closes the bubble; dragging it sideways is reported through
// `dragged` and `released` (the strip view's owner moves it).
Item {
    id: view

    required property StripFace face
    required property StripUI ui
    property bool docked: false

    // A drag of the strip by `translation` points sideways, and its end.
    signal dragged(real translation)
    signal released(real translation, real velocity)

    readonly property real cornerRadius: 14
    // The badge's disc in the view's coordinates; empty without a mark.
    readonly property rect badgeFrame: badge.visible ? Qt.rect(badge.x, badge.y, badge.width, badge.height)
                                                     : Qt.rect(0, 0, 0, 0)
    readonly property color ringColor: !face.hasPace ? Theme.secondary
                                       : face.blocked ? Theme.red
                                       : paceColor(face.dayPace)
    readonly property color figureColor: face.blocked ? Theme.redText
                                         : face.dayPace === "over" ? Theme.orangeText
                                         : Theme.primary
    readonly property color weekColor: Theme.ink(paceRole(face.weekPace))

    function paceRole(pace: string): string {
        return pace === "under" ? "blue" : pace === "over" ? "orange" : "green";
    }
    function paceColor(pace: string): color {
        return Theme.shade(paceRole(pace));
    }

    implicitWidth: button.implicitWidth
    implicitHeight: 54

    HollowShadow {
        anchors.fill: parent
        visible: !view.docked
        cornerRadius: view.cornerRadius
        radius: 6
        opacity: 0.2
    }
    DockTint {
        anchors.fill: parent
        visible: view.docked
        cornerRadius: view.cornerRadius
    }
    FloatingGlass {
        anchors.fill: parent
        on: !view.docked
        cornerRadius: view.cornerRadius
    }

    // Beside the button rather than inside it: a handler of the button's own has the move that
    // starts a drag delivered to the button as well, which takes it for a press again after the
    // drag took the pointer, and keeps the pressed shade after the release.
    // The handler says when a drag begins and ends; how far it went is read across the screen
    // (`ui.pointer`), since the window moves along with the strip.
    DragHandler {
        id: drag
        target: null
        enabled: !view.docked
        yAxis.enabled: false
        // How far the pointer went across the screen since the press; the strip keeps under it.
        property real last: 0
        onActiveChanged: {
            if (active) {
                last = view.ui.pointer - view.ui.pressedAt;
                view.dragged(last);
            } else {
                view.released(last, view.ui.pointerVelocity);
            }
        }
    }
    Connections {
        target: view.ui
        enabled: drag.active
        function onPointerMoved() {
            drag.last = view.ui.pointer - view.ui.pressedAt;
            view.dragged(drag.last);
        }
    }

    RegionStyle {
        id: button
        objectName: "button"
        anchors.fill: parent
        cornerRadius: view.cornerRadius
        leftPadding: 10
        rightPadding: 10

        Accessible.role: Accessible.Button
        Accessible.name: view.face.spokenLabel

        onClicked: view.ui.toggle()

        contentItem: Row {
            spacing: 7

            PaceRing {
                objectName: "ring"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                lineWidth: 4
                percent: view.face.pace
                color: view.ringColor
                reduceMotion: Motion.reduceMotion
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                StripLabel {
                    objectName: "paceLabel"
                    text: "DAILY PACE"
                    size: 8.5
                }
                Text {
                    objectName: "noPace"
                    textFormat: Text.PlainText
                    visible: !view.face.hasPace
                    text: view.face.dayOff ? "Off" : "–"
                    font.pointSize: 17 * Theme.point
                    font.weight: Font.DemiBold
                    color: Theme.secondary
                }
                Figure {
                    objectName: "paceFigure"
                    visible: view.face.hasPace
                    value: view.face.pace
                    text: view.face.paceFigure
                    size: 17
                    cap: 999
                    color: view.figureColor
                }
            }

            Rectangle {
                objectName: "divider"
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 24
                color: Theme.faded(Theme.primary, 0.14)
            }

            // The week: its figure over its label, in the colour of its pace.
            Column {
                objectName: "week"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(24, implicitWidth)
                spacing: 0

                Figure {
                    objectName: "weekFigure"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: view.face.hasWeek
                    value: view.face.week
                    text: view.face.weekFigure
                    size: 11
                    cap: 100
                    color: view.weekColor
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !view.face.hasWeek
                    text: "–"
                    font.pointSize: 11 * Theme.point
                    font.weight: Font.DemiBold
                    color: Theme.secondary
                }
                StripLabel {
                    objectName: "weekLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "WEEK"
                    size: 7.5
                    color: view.face.hasWeek ? view.weekColor : Theme.secondary
                }
            }
        }
    }

    // Without a compositing manager the badge's outline is cut a pixel around its disc in whole
    // pixels: a white ring fills it, as the disc's own border, where clear pixels would show a
    // black halo.
    Rectangle {
        objectName: "badgeRing"
        visible: badge.visible && Theme.opaque
        anchors.centerIn: badge
        width: badge.width + 5
        height: badge.height + 5
        radius: width / 2
        color: Theme.white
    }

    // The face's mark: a small symbol on a coloured disc in the strip's corner.
    Rectangle {
        id: badge
        objectName: "badge"
        visible: view.face.mark !== ""
        x: view.width - width
        y: -3
        width: 14
        height: 14
        radius: 7
        color: view.face.markTint === "red" ? Theme.red
               : view.face.markTint === "orange" ? Theme.orange
               : Theme.gray
        border.width: 1
        border.color: Theme.white

        Symbol {
            anchors.centerIn: parent
            name: view.face.mark
            size: 8
            weight: 0.8
            color: Theme.white
        }
    }
}
