#pragma once

class QQmlEngine;

namespace brindle {

/// The one QML engine of the strip's and the bubble's views, made on first use and owned by the
/// application object: the views share their compiled types, images and the `Theme`, so one
/// change of appearance reaches them all. It imports the Brindle module from "qrc:/qt/qml"; the
/// program links the module's plugin (Q_IMPORT_QML_PLUGIN(BrindlePlugin)).
QQmlEngine& viewEngine();

/// Draws every view of `viewEngine` dark or light.
void setViewsDark(bool dark);

} // namespace brindle
