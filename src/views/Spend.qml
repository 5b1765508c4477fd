pragma ComponentBehavior: Bound
import QtQuick
import Brindle

// A line of tokens and what they would have cost at API prices: "12.3M tokens  ≈ $5.54 today".
// One line that shrinks to 80% before it cuts the tokens short; hovering it explains the cost.
Item {
    id: spend

    property string tokens: ""
    // The cost part, with its leading "  ≈ "; empty when there is none to show.
    property string money: ""
    // The day the line speaks of; empty for none.
    property string when: ""

    readonly property string help: "What these tokens would have cost bought through the Anthropic and OpenAI APIs, at LiteLLM's published prices. A subscription is not billed this way."
    readonly property real size: 10.5
    // The share of the full size the line is drawn at: at most 1, at least 0.8.
    readonly property real fit: Math.max(0.8, Math.min(1, width / Math.max(1, line.naturalWidth)))

    implicitWidth: line.naturalWidth
    implicitHeight: line.implicitHeight * fit
    clip: true

    Row {
        id: line

        readonly property real naturalWidth: tokensText.implicitWidth + moneyText.implicitWidth + whenText.implicitWidth

        scale: spend.fit
        transformOrigin: Item.TopLeft

        Text {
            id: tokensText
            objectName: "tokens"
            textFormat: Text.PlainText
            text: spend.tokens
            width: Math.min(implicitWidth, spend.width / spend.fit - moneyText.implicitWidth - whenText.implicitWidth)
            elide: Text.ElideRight
            font.pointSize: spend.size * Theme.point
            color: Theme.secondary
        }
        Text {
            id: moneyText
            objectName: "money"
            textFormat: Text.PlainText
            text: spend.money
            visible: text !== ""
            font.pointSize: spend.size * Theme.point
            color: Theme.primary
        }
        Text {
            id: whenText
            objectName: "when"
            textFormat: Text.PlainText
            text: spend.when === "" ? "" : " " + spend.when
            visible: text !== ""
            font.pointSize: spend.size * Theme.point
            color: Theme.secondary
        }
    }

    HelpTip {
        tipName: "help"
        text: spend.help
    }
}
