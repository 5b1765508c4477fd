pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// A provider's logo in a rounded square, or the initial of its name where it has no image.
Item {
    id: logo

    property string provider
    property real size: 26
    // Below 1 the image is drawn with its colours that much less saturated (0 is grey).
    property real saturation: 1

    // Asked on each use, so an image that was missing is looked for again.
    readonly property string source: Logos.source(provider)
    readonly property bool hasImage: source !== ""
    readonly property real cornerRadius: 0.26 * size

    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    Accessible.name: Logos.displayName(provider)

    Image {
        anchors.fill: parent
        visible: logo.hasImage
        source: logo.hasImage && logo.saturation < 1 ? logo.source + "?saturation=" + logo.saturation
                                                       : logo.source
        sourceSize.width: Math.ceil(logo.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(logo.size * Screen.devicePixelRatio)
        smooth: true
        mipmap: true
    }

    Rectangle {
        anchors.fill: parent
        radius: logo.cornerRadius
        color: logo.hasImage ? "transparent" : Theme.faded(Theme.primary, 0.12)
        border.width: logo.hasImage ? 0.5 : 0
        border.color: Theme.faded(Theme.primary, 0.12)
    }

    Text {
        objectName: "initial"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !logo.hasImage
        text: Logos.initial(logo.provider)
        font.pointSize: 0.55 * logo.size * Theme.point
        font.weight: Font.Bold
        color: Theme.primary
    }
}
