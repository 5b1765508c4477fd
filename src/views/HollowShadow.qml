import QtQuick
import Brindle

// A shadow that leaves the inside of its shape clear, so a translucent surface above it is not
// darkened. Lay it behind the shape, at the same size; `opacity` is the shadow's strength.
Item {
    id: shadow

    property real cornerRadius: 22
    // The blur radius.
    property real radius: 6
    // How far the shadow moves down.
    property real yOffset: 0

    enabled: false

    ShadowPaint {
        id: paint
        anchors.fill: parent
        anchors.margins: -margin
        cornerRadius: shadow.cornerRadius
        radius: shadow.radius
        yOffset: shadow.yOffset
    }
}
