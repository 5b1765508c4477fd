#include "views/shelf_models.h"

#include "bubble/bubble_actions_object.h"
#include "state/store.h"
#include "views/accounts_model.h"
#include "views/login_model.h"
#include "views/month_model.h"

namespace brindle {

ShelfModels::ShelfModels(QObject* parent) : QObject(parent) {}

void ShelfModels::setStore(Store* store) {
    if (store_ == store)
        return;
    if (store_)
        disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    // The models read the store by reference: they must not outlive it.
    if (store_)
        connect(store_, &QObject::destroyed, this, &ShelfModels::make);
    emit storeChanged();
    if (complete_)
        make();
}

void ShelfModels::setActions(BubbleActionsObject* actions) {
    if (actions_ == actions)
        return;
    actions_ = actions;
    emit actionsChanged();
    if (complete_)
        make();
}

void ShelfModels::componentComplete() {
    // Made once, with everything the shelf hands over, rather than once per property.
    complete_ = true;
    make();
}

void ShelfModels::make() {
    // The views may still hold the old models until they have rebound, so those go later.
    for (QObject* old : {static_cast<QObject*>(accounts_), static_cast<QObject*>(month_),
                         static_cast<QObject*>(login_)}) {
        if (old)
            old->deleteLater();
    }
    accounts_ = nullptr;
    month_ = nullptr;
    login_ = nullptr;
    if (store_) {
        accounts_ = new AccountsModel(*store_, actions_ ? actions_->actions() : BubbleActions{});
        accounts_->setParent(this);
        month_ = new MonthModel(*store_);
        month_->setParent(this);
        login_ = new LoginModel(*store_, this);
    }
    emit modelsChanged();
}

} // namespace brindle

#include "moc_shelf_models.cpp"
