/*
 * Hosts QML views in an offscreen window and gives helpers for checking the colours they draw. The
 * constructor shows the window, reaches the Theme singleton through a small probe object and sets
 * its dark flag. make() builds each view from QML text under the window's content item, grab()
 * renders it, and color() and ink() read the expected colours from the theme.
 */
#include "quick_scene.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlComponent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace brindle::test {

QuickScene::QuickScene(QSize size, bool dark) {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window_.resize(size);
    window_.setColor(dark ? QColor(24, 24, 26) : QColor(Qt::white));
    window_.show();
    // The theme is a QML singleton: reach it through an object that names it.
    QQmlComponent probe(&engine_);
    probe.setData("import QtQml\nimport Brindle\nQtObject { property QtObject theme: Theme }",
                  QUrl(QStringLiteral("qrc:/test/Probe.qml")));
    // The probe is deleted when the constructor returns; theme_ keeps only the object its property
    // pointed at.
    std::unique_ptr<QObject> holder(probe.create());
    theme_ = holder ? holder->property("theme").value<QObject*>() : nullptr;
    if (theme_)
        theme_->setProperty("dark", dark);
    else
        ADD_FAILURE() << "the Theme singleton is missing";
}

QuickScene::~QuickScene() {
    // Views go before the engine that made them.
    const auto items = window_.contentItem()->childItems();
    for (QQuickItem* item : items)
        delete item;
}

QQuickItem* QuickScene::make(const QString& qml) {
    QQmlComponent component(&engine_);
    component.setData(
        ("import QtQuick\nimport QtQuick.Templates as T\nimport Brindle\n" + qml).toUtf8(),
        QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    QObject* object = component.create();
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        ADD_FAILURE() << "not a view: " << qml.toStdString();
        delete object;
        return nullptr;
    }
    item->setParentItem(window_.contentItem());
    // Runs queued events so work started by creating and parenting the item happens before the
    // caller inspects it.
    QCoreApplication::processEvents();
    return item;
}

QImage QuickScene::grab() {
    return window_.grabWindow().convertToFormat(QImage::Format_ARGB32);
}

QQuickItem* QuickScene::child(QQuickItem* item, const char* objectName) {
    return item->findChild<QQuickItem*>(QString::fromLatin1(objectName));
}

QColor QuickScene::ink(const std::string& role) const {
    // For example, ink("red") reads the theme's redText property, while ink("primary") reads
    // primary itself.
    const bool accent = role == "blue" || role == "green" || role == "orange" || role == "red";
    return color((accent ? role + "Text" : role).c_str());
}

QColor QuickScene::color(const char* role) const {
    return theme_ ? theme_->property(role).value<QColor>() : QColor();
}

QString spokenName(QQuickItem* item) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(item);
    return view ? view->text(QAccessible::Name) : QString();
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A share of 0.5 turns alpha 1.0 into 0.5; the colour channels stay as they are.
QColor faded(QColor c, double share) {
    c.setAlphaF(c.alphaF() * share);
    return c;
}

// Blends each channel by c's alpha: at alpha 0.25, each channel is 0.25 × c + 0.75 × background,
// and the result is opaque.
QColor over(QColor c, QColor background) {
    const double a = c.alphaF();
    return QColor::fromRgbF(c.redF() * a + background.redF() * (1 - a),
                            c.greenF() * a + background.greenF() * (1 - a),
                            c.blueF() * a + background.blueF() * (1 - a));
}

} // namespace brindle::test
