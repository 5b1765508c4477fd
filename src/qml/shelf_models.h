#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brindle {

class AccountsModel;
class BubbleActionsObject;
class LoginModel;
class MonthModel;
class Store;

/// The view models of the shelf's accounts and month columns, made over the store once the
/// shelf hands it over, and kept for as long as the shelf lives: the bubble makes its content
/// afresh on every show, so they start from the store's present state each time.
class ShelfModels : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/bubble_actions_object.h")
    Q_MOC_INCLUDE("app/store.h")
    Q_MOC_INCLUDE("qml/accounts_model.h")
    Q_MOC_INCLUDE("qml/login_model.h")
    Q_MOC_INCLUDE("qml/month_model.h")
    QML_ELEMENT
    Q_PROPERTY(brindle::Store* store READ store WRITE setStore NOTIFY modelsChanged)
    Q_PROPERTY(
        brindle::BubbleActionsObject* actions READ actions WRITE setActions NOTIFY modelsChanged)
    Q_PROPERTY(brindle::AccountsModel* accounts READ accounts NOTIFY modelsChanged)
    Q_PROPERTY(brindle::MonthModel* month READ month NOTIFY modelsChanged)
    Q_PROPERTY(brindle::LoginModel* login READ login NOTIFY modelsChanged)

public:
    explicit ShelfModels(QObject* parent = nullptr);
    ~ShelfModels() override;

    Store* store() const { return store_; }
    void setStore(Store* store);
    BubbleActionsObject* actions() const { return actions_; }
    void setActions(BubbleActionsObject* actions);

    AccountsModel* accounts() const { return accounts_.get(); }
    MonthModel* month() const { return month_.get(); }
    LoginModel* login() const { return login_.get(); }

signals:
    void modelsChanged();

private:
    void make();

    QPointer<Store> store_;
    QPointer<BubbleActionsObject> actions_;
    std::unique_ptr<AccountsModel> accounts_;
    std::unique_ptr<MonthModel> month_;
    std::unique_ptr<LoginModel> login_;
};

} // namespace brindle
