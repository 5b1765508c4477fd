#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace brindle {

class AccountsModel;
class BubbleActionsObject;
class LoginModel;
class MonthModel;
class Store;

/// The view models of the shelf's accounts and month columns, made over the store once the
/// shelf has handed over the store and its actions, and kept for as long as the shelf lives:
/// the bubble makes its content afresh on every show, so they start from the store's present
/// state each time.
class ShelfModels : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("bubble/bubble_actions_object.h")
    Q_MOC_INCLUDE("state/store.h")
    Q_MOC_INCLUDE("views/accounts_model.h")
    Q_MOC_INCLUDE("views/login_model.h")
    Q_MOC_INCLUDE("views/month_model.h")
    Q_PROPERTY(brindle::Store* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(
        brindle::BubbleActionsObject* actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(brindle::AccountsModel* accounts READ accounts NOTIFY modelsChanged)
    Q_PROPERTY(brindle::MonthModel* month READ month NOTIFY modelsChanged)
    Q_PROPERTY(brindle::LoginModel* login READ login NOTIFY modelsChanged)

public:
    explicit ShelfModels(QObject* parent = nullptr);

    Store* store() const { return store_; }
    void setStore(Store* store);
    BubbleActionsObject* actions() const { return actions_; }
    void setActions(BubbleActionsObject* actions);

    AccountsModel* accounts() const { return accounts_; }
    MonthModel* month() const { return month_; }
    LoginModel* login() const { return login_; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void storeChanged();
    void actionsChanged();
    void modelsChanged();

private:
    // Makes the models over the present store and actions (none without a store).
    void make();

    bool complete_ = false;
    QPointer<Store> store_;
    QPointer<BubbleActionsObject> actions_;
    QPointer<AccountsModel> accounts_;
    QPointer<MonthModel> month_;
    QPointer<LoginModel> login_;
};

} // namespace brindle
