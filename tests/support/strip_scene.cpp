/*
 * Builds the strip's QML root for one face in an offscreen QuickScene and gives tests lookups into
 * it. The constructor sets the face and docking before creating StripRoot with them as initial
 * properties, reparents it into the window's content item and looks up its "strip" child; part()
 * and stripFrame() answer null or an empty frame when that lookup failed.
 */
#include "strip_scene.h"

#include "support/patience.h"

#include <QQmlComponent>
#include <QTest>
#include <gtest/gtest.h>

namespace brindle::test {

StripScene::StripScene(const Face& shown, bool dark, QSize size, bool docked) : scene(size, dark) {
    faces.setFace(shown);
    ui.setDocked(docked);
    // As the strip's controller does: a drag is measured across the screen.
    ui.watch(&scene.window());
    QQmlComponent component(&scene.engine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Brindle/StripRoot.qml")));
    QObject* made = component.createWithInitialProperties(
        {{"face", QVariant::fromValue(&face)}, {"ui", QVariant::fromValue(&ui)}, {"dark", dark}});
    root = qobject_cast<QQuickItem*>(made);
    // A component that fails to load, or that makes something other than an item, is reported
    // without ending the test, and root stays null.
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        delete made;
        return;
    }
    root->setParentItem(scene.window().contentItem());
    root->setSize(size);
    strip = QuickScene::child(root, "strip");
    if (!strip)
        ADD_FAILURE() << "no strip in the root view";
}

QQuickItem* StripScene::part(const char* objectName) const {
    return strip ? QuickScene::child(strip, objectName) : nullptr;
}

bool StripScene::appeared() const {
    return QTest::qWaitFor([&] { return root && root->property("appear").toDouble() > 0.999; },
                           test::patience);
}

QRectF StripScene::stripFrame() const {
    return strip ? QRectF(strip->x(), strip->y(), strip->width(), strip->height()) : QRectF();
}

} // namespace brindle::test
