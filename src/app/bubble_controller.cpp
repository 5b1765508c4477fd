// A stand-in for the bubble until its window lands: it keeps the open state and the model, and
// shows no window.
#include "app/bubble_controller.h"

#include "app/bubble_model.h"

namespace brindle {

struct BubbleController::Private {
    BubbleModel model;
    bool shown = false;
};

BubbleController::BubbleController(Store&, BubbleActions, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {}

BubbleController::~BubbleController() = default;

void BubbleController::show(const QRectF&, std::optional<double>, std::optional<QRectF>, QScreen*) {
    d->shown = true;
}

void BubbleController::hide() {
    d->shown = false;
}

bool BubbleController::isShown() const {
    return d->shown;
}

BubbleModel& BubbleController::model() {
    return d->model;
}

} // namespace brindle
