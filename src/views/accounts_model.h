#pragma once

#include "bubble/bubble_actions.h"
#include "core/summary.h"
#include "platform/clock.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brindle {

class Store;

/// The accounts column: one row per account of the store's summary, in the summary's order,
/// with everything a row shows worked out (the status line, the one action button, the menu's
/// items, the confirmation asked), the tally under the column's label, and whether the
/// empty-state text shows. Every action is a store operation; the only state of its own is the
/// confirmation each row is asking.
class AccountsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble makes its accounts model over the store.")
    Q_PROPERTY(QString tally READ tally NOTIFY tallyChanged)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY showsEmptyChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)

public:
    /// The row's one action button.
    enum class Need { none, cancel, progress, resume, review, signIn, renew, useReset };
    /// The confirmation a row is asking.
    enum class Asking { none, remove, reset };
    /// The colours of the status line.
    enum class Hue { secondary, green, orange, red };

    /// What one row shows.
    struct Row {
        QString id;
        QString name;
        QString provider;
        QString line;
        Hue lineHue = Hue::secondary;
        Need need = Need::none;
        /// The weekly window's reset, shown where there is no action button: the moment, the
        /// note under it, the help text. Empty without a reset time.
        QString resetTime;
        QString resetNote;
        QString resetHelp;
        /// The logo at low saturation (paused or signed out, but not blocked), and half
        /// transparent while paused.
        bool faded = false;
        bool paused = false;
        bool inUse = false;
        /// The menu: "Sign In Again" or "Renew Sign-in"; the saved-reset item when the proxy
        /// watches resets, and whether it can be chosen; "Pause" or "Resume".
        QString again;
        bool offersReset = false;
        bool resetUsable = false;
        QString resetItem;
        QString pauseItem;
        Asking asking = Asking::none;
        QString question;
        /// The account's per-model windows, one line each ("Opus: 62% of the week, resets
        /// Thu 09:00"), and the colour of each, by how much is left.
        QStringList models;
        QStringList modelHues;
        /// "as of 14:05" when the proxy's figures for the account are old; else empty.
        QString asOf;
        bool operator==(const Row&) const = default;
    };

    enum Role {
        accountIdRole = Qt::UserRole + 1,
        nameRole,
        providerRole,
        lineRole,
        lineHueRole,
        needRole,
        needTextRole,
        resetTimeRole,
        resetNoteRole,
        resetHelpRole,
        fadedRole,
        pausedRole,
        inUseRole,
        againRole,
        offersResetRole,
        resetUsableRole,
        resetItemRole,
        pauseItemRole,
        askingRole,
        questionRole,
        moreNameRole,
        modelsRole,
        modelHuesRole,
        asOfRole,
    };

    AccountsModel(Store& store, BubbleActions actions,
                  std::function<Calendar()> calendar = currentCalendar,
                  std::function<std::string()> locale = currentLocale, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    /// The row of the account, or null.
    const Row* row(const QString& id) const;
    QString tally() const { return tally_; }
    bool showsEmpty() const { return showsEmpty_; }
    bool reduceMotion() const;

    /// The names the views use for the enumerations.
    static QString nameOf(Need need);
    static QString nameOf(Asking asking);
    static QString nameOf(Hue hue);
    /// The action button's title; empty for none and for the progress indicator.
    static QString titleOf(Need need);

    /// The row's action button.
    Q_INVOKABLE void act(const QString& id);
    /// The menu's first item: sign in again when signed out, else renew.
    Q_INVOKABLE void again(const QString& id);
    /// The menu's "Use a Saved Reset…": asks before spending one.
    Q_INVOKABLE void askReset(const QString& id);
    /// The menu's "Pause" or "Resume".
    Q_INVOKABLE void togglePause(const QString& id);
    /// The menu's "Remove…": asks before removing.
    Q_INVOKABLE void askRemove(const QString& id);
    /// The confirmation's "Cancel".
    Q_INVOKABLE void dismiss(const QString& id);
    /// The confirmation's "Remove" or "Use Reset": runs what was asked.
    Q_INVOKABLE void confirm(const QString& id);

signals:
    void tallyChanged();
    void showsEmptyChanged();

private:
    void refresh();
    Row rowOf(const AccountSummary& account, const Calendar& calendar,
              const std::string& locale) const;
    void syncRows(std::vector<Row> rows);
    void setAsking(const QString& id, Asking asking);
    const AccountSummary* account(const QString& id) const;

    Store& store_;
    BubbleActions actions_;
    std::function<Calendar()> calendar_;
    std::function<std::string()> locale_;

    std::vector<Row> rows_;
    std::map<QString, Asking> asking_;
    QString tally_;
    bool showsEmpty_ = false;
};

} // namespace brindle
