pragma Singleton
import QtQuick

// The semantic colours and type of the views, in a light and a dark variant. Views name a role,
// never a colour value, so the whole look follows `dark`.
QtObject {
    property bool dark: false
    // Whether the surfaces are drawn opaque: where no compositing manager runs, a clear pixel
    // shows black, not the desktop.
    property bool opaque: false

    // Strokes and text at full strength; the fainter roles are shades of it.
    readonly property color primary: dark ? "#ffffff" : "#000000"
    readonly property color secondary: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.6)
    readonly property color tertiary: dark ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(0, 0, 0, 0.26)
    readonly property color blue: dark ? "#0a84ff" : "#007aff"
    readonly property color green: dark ? "#32d74b" : "#28cd41"
    readonly property color orange: dark ? "#ff9f0a" : "#ff9500"
    readonly property color red: dark ? "#ff453a" : "#ff3b30"
    readonly property color gray: dark ? "#98989d" : "#8e8e93"
    readonly property color accent: blue
    // The ring around the control that has the keyboard's focus.
    readonly property color focus: accent
    readonly property color white: "#ffffff"
    // The accents as text: in the light look their darker shades, in the dark look the lighter
    // blue and red, as the platform's themes shade them for text, so that each reads 4.5:1 on
    // the surface.
    readonly property color blueText: dark ? "#409cff" : "#0040dd"
    readonly property color greenText: dark ? green : "#1f7734"
    readonly property color orangeText: dark ? orange : "#c13200"
    readonly property color redText: dark ? "#ff6961" : "#d10014"

    // The translucent surface where no glass material exists, and its hairline edge. It lets
    // little of the desktop through, so that every text on it reads (4.5:1) over a black or a
    // white desktop alike.
    readonly property color frost: dark ? Qt.rgba(0.14, 0.14, 0.15, opaque ? 1 : 0.94)
                                        : Qt.rgba(0.97, 0.97, 0.98, opaque ? 1 : 0.94)
    readonly property color frostEdge: dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.10)
    // The surface of what opens over the bubble's content (menus, help texts): opaque, so that
    // nothing under it shows through.
    readonly property color surface: Qt.rgba(frost.r, frost.g, frost.b, 1)
    // The edge laid over the opaque surface: the same shade, with nothing of it clear.
    readonly property color frostEdgeOpaque: Qt.tint(Qt.rgba(frost.r, frost.g, frost.b, 1), frostEdge)

    // Sizes are given in points of 1/96 inch, the unit Qt lays out in; fonts take their
    // size in typographic points of 1/72 inch, hence the factor. Text keeps the application's
    // font family.
    readonly property real point: 0.75

    function faded(c: color, share: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * share);
    }

    // What white at `share` opacity drawn over an opaque `c` with the plus-lighter blend gives:
    // the two are added channel by channel.
    function plusLighter(c: color, share: real): color {
        return Qt.rgba(Math.min(1, c.r + share), Math.min(1, c.g + share), Math.min(1, c.b + share), c.a);
    }

    // The colour of text in a role given by name, as `shade` names them.
    function ink(role: string): color {
        switch (role) {
        case "primary":
            return primary;
        case "tertiary":
            return tertiary;
        case "blue":
            return blueText;
        case "green":
            return greenText;
        case "orange":
            return orangeText;
        case "red":
            return redText;
        default:
            return secondary;
        }
    }

    // The colour of a role given by name ("primary", "secondary", "tertiary", "blue", "green",
    // "orange", "red"), for view models that choose a role rather than a colour.
    function shade(role: string): color {
        switch (role) {
        case "primary":
            return primary;
        case "tertiary":
            return tertiary;
        case "blue":
            return blue;
        case "green":
            return green;
        case "orange":
            return orange;
        case "red":
            return red;
        default:
            return secondary;
        }
    }
}
