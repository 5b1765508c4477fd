#pragma once

#include "app/motion.h"
#include "app/strip_face.h"
#include "app/strip_ui.h"

#include <QtQml/qqml.h>

namespace brindle {

// The application layer's types that the views name. They live in brindle_app, below the views,
// so the module registers them from there.

struct StripUIForeign {
    Q_GADGET
    QML_FOREIGN(brindle::StripUI)
    QML_NAMED_ELEMENT(StripUI)
    QML_UNCREATABLE("The strip's controller owns its state.")
};

struct StripFaceForeign {
    Q_GADGET
    QML_FOREIGN(brindle::StripFace)
    QML_NAMED_ELEMENT(StripFace)
    QML_UNCREATABLE("Made in C++ over the store's face.")
};

struct MotionForeign {
    Q_GADGET
    QML_FOREIGN(brindle::Motion)
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
};

} // namespace brindle
