#include "look/view_engine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

namespace brindle {

QQmlEngine& viewEngine() {
    static QPointer<QQmlEngine> engine;
    if (!engine) {
        engine = new QQmlEngine(QCoreApplication::instance());
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return *engine;
}

void setViewsDark(bool dark) {
    // The theme is a singleton written in QML: reached through an object that names it.
    QQmlComponent probe(&viewEngine());
    probe.setData("import QtQml\nimport Brindle\nQtObject { property QtObject theme: Theme }",
                  QUrl(QStringLiteral("qrc:/brindle/ThemeProbe.qml")));
    const std::unique_ptr<QObject> holder(probe.create());
    if (QObject* theme = holder ? holder->property("theme").value<QObject*>() : nullptr)
        theme->setProperty("dark", dark);
}

} // namespace brindle
