#pragma once

#include "core/face.h"
#include "quick_scene.h"
#include "state/face_model.h"
#include "state/settings.h"
#include "strip/strip_face.h"
#include "strip/strip_ui.h"

#include <QQuickItem>
#include <QTemporaryDir>

namespace brindle::test {

/// The strip's root view for one face, in an offscreen window of the floating strip's size (or
/// another), with its own settings file.
class StripScene {
public:
    explicit StripScene(const Face& face, bool dark = false, QSize size = {800, 74},
                        bool docked = false);

    /// The view named `objectName` within the strip.
    QQuickItem* part(const char* objectName) const;
    /// Waits until the strip has made its first appearance.
    bool appeared() const;
    /// The strip's frame as its parent lays it out.
    QRectF stripFrame() const;

    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    FaceModel faces;
    StripFace face{faces};
    StripUI ui{settings};
    QuickScene scene;
    QQuickItem* root = nullptr;
    QQuickItem* strip = nullptr;
};

} // namespace brindle::test
