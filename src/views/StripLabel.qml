import QtQuick

// The small upper-case column labels ("DAILY PACE", "WEEK", "ACCOUNTS", the month). Callers
// pass the text already in upper case.
Text {
    textFormat: Text.PlainText
    property real size: 9.5

    font.pointSize: size * Theme.point
    font.weight: Font.DemiBold
    font.letterSpacing: 0.5
    color: Theme.secondary
}
