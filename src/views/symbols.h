#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brindle {

/// The project's own drawings of the symbols the views name ("chevron.left", "clock.fill", …):
/// one SVG file per name in the "symbols" folder of the resources, each drawn on a 24 × 24 grid
/// (viewBox "0 0 24 24") as filled outlines, so one colour and the even-odd rule draw it whole.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /// The side of the grid every drawing uses.
    static constexpr int grid = 24;

    /// The SVG path data of the named drawing, all its outlines joined; empty when there is no
    /// drawing of that name or its file does not follow the rules above.
    Q_INVOKABLE static QString path(const QString& name);
    Q_INVOKABLE static bool has(const QString& name) { return !path(name).isEmpty(); }

    /// Reads one drawing file; empty on any departure from the rules.
    static QString readDrawing(const QString& file);
};

} // namespace brindle
