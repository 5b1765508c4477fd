#pragma once

#include "bubble/bubble_actions_object.h"
#include "bubble/bubble_model.h"
#include "motion/motion.h"
#include "motion/spring.h"
#include "state/store.h"
#include "strip/strip_face.h"
#include "strip/strip_ui.h"

#include <QObject>
#include <QtQml/qqml.h>

// The application layer's objects as the views know them. They live in the libraries below the
// views, which know nothing of QML modules, so the module registers them from here.
namespace brindle {

struct StoreForeign {
    Q_GADGET
    QML_FOREIGN(brindle::Store)
    QML_NAMED_ELEMENT(Store)
    QML_UNCREATABLE("The application owns its one store.")
};

struct BubbleModelForeign {
    Q_GADGET
    QML_FOREIGN(brindle::BubbleModel)
    QML_NAMED_ELEMENT(BubbleModel)
    QML_UNCREATABLE("The bubble's controller owns its model.")
};

struct BubbleActionsForeign {
    Q_GADGET
    QML_FOREIGN(brindle::BubbleActionsObject)
    QML_NAMED_ELEMENT(BubbleActions)
    QML_UNCREATABLE("The shell hands the actions to the bubble.")
};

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

struct SpringAnimatorForeign {
    Q_GADGET
    QML_FOREIGN(brindle::SpringAnimator)
    QML_NAMED_ELEMENT(SpringAnimator)
};

} // namespace brindle
