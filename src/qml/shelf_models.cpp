#include "qml/shelf_models.h"

#include "app/bubble_actions_object.h"
#include "app/store.h"
#include "qml/accounts_model.h"
#include "qml/login_model.h"
#include "qml/month_model.h"

namespace brindle {

ShelfModels::ShelfModels(QObject* parent) : QObject(parent) {}

ShelfModels::~ShelfModels() = default;

void ShelfModels::setStore(Store* store) {
    if (store_ == store)
        return;
    store_ = store;
    make();
}

void ShelfModels::setActions(BubbleActionsObject* actions) {
    if (actions_ == actions)
        return;
    actions_ = actions;
    make();
}

void ShelfModels::make() {
    // The views may still hold the old models while they rebind, so they go only after the
    // new ones have been announced.
    auto oldAccounts = std::move(accounts_);
    auto oldMonth = std::move(month_);
    auto oldLogin = std::move(login_);
    if (store_) {
        accounts_ = std::make_unique<AccountsModel>(*store_, actions_ ? actions_->actions()
                                                                      : BubbleActions{});
        month_ = std::make_unique<MonthModel>(*store_);
        login_ = std::make_unique<LoginModel>(*store_);
    }
    emit modelsChanged();
}

} // namespace brindle
