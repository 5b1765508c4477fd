#pragma once

#include "core/summary.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace brindle {

class Store;

/// One spend line's texts: the tokens, and the cost at API prices when it is worth a cent.
struct SpendText {
    QString tokens; // "12.3M tokens"
    QString money;  // "  ≈ $5.54", or empty below half a cent
    bool operator==(const SpendText&) const = default;

    static SpendText of(double tokens, double dollars);
};

/// What the bubble's today column and its week line show, worked out from the store's state.
/// Colours are named by their `Theme` role ("primary", "secondary", "blue", …).
struct TodayView {
    // Today's pace.
    double ring = 0;
    QString ringRole;
    bool hasPace = false;
    /// What stands instead of the figure without a pace: "Off" on a day off, as on the strip,
    /// else "–".
    QString noPace = QStringLiteral("–");
    double pace = 0;
    QString figureRole;
    QString word;
    QString wordRole;
    QString advice;
    bool showsSpend = false;
    SpendText spend;
    // The week.
    bool hasWeek = false;
    double weekUsed = 0;
    QString weekWord;
    /// The same in fewer words, for where it does not fit beside the figure.
    QString weekWordShort;
    QString weekRole;
    double weekToday = 0;
    std::optional<double> weekEven;
    /// When the week runs out at today's rate, in a few words; empty when it lasts.
    QString runsOut;
    /// The same without "at this rate", for where that does not fit.
    QString runsOutShort;
    bool showsWeekSpend = false;
    SpendText weekSpend;
    QString weekNote;
    QString shortLeft;
    QString shortRole;

    bool operator==(const TodayView&) const = default;

    static TodayView of(const std::optional<Summary>& summary, bool stale, Connection connection,
                        Instant now, const std::optional<std::string>& failure = std::nullopt);
};

/// The today column's view model: reads the store's summary, staleness, connection and clock,
/// and publishes a `TodayView` whenever one of them changes what it shows.
class TodayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brindle::Store* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(double ring READ ring NOTIFY changed)
    Q_PROPERTY(QString ringRole READ ringRole NOTIFY changed)
    Q_PROPERTY(bool hasPace READ hasPace NOTIFY changed)
    Q_PROPERTY(QString noPace READ noPace NOTIFY changed)
    Q_PROPERTY(double pace READ pace NOTIFY changed)
    Q_PROPERTY(QString figureRole READ figureRole NOTIFY changed)
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(QString wordRole READ wordRole NOTIFY changed)
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(bool showsSpend READ showsSpend NOTIFY changed)
    Q_PROPERTY(QString spendTokens READ spendTokens NOTIFY changed)
    Q_PROPERTY(QString spendMoney READ spendMoney NOTIFY changed)
    Q_PROPERTY(bool hasWeek READ hasWeek NOTIFY changed)
    Q_PROPERTY(double weekUsed READ weekUsed NOTIFY changed)
    Q_PROPERTY(QString weekWord READ weekWord NOTIFY changed)
    Q_PROPERTY(QString weekWordShort READ weekWordShort NOTIFY changed)
    Q_PROPERTY(QString weekRole READ weekRole NOTIFY changed)
    Q_PROPERTY(double weekToday READ weekToday NOTIFY changed)
    Q_PROPERTY(QVariant weekEven READ weekEven NOTIFY changed)
    Q_PROPERTY(QString runsOut READ runsOut NOTIFY changed)
    Q_PROPERTY(QString runsOutShort READ runsOutShort NOTIFY changed)
    Q_PROPERTY(bool showsWeekSpend READ showsWeekSpend NOTIFY changed)
    Q_PROPERTY(QString weekSpendTokens READ weekSpendTokens NOTIFY changed)
    Q_PROPERTY(QString weekSpendMoney READ weekSpendMoney NOTIFY changed)
    Q_PROPERTY(QString weekNote READ weekNote NOTIFY changed)
    Q_PROPERTY(QString shortLeft READ shortLeft NOTIFY changed)
    Q_PROPERTY(QString shortRole READ shortRole NOTIFY changed)
public:
    explicit TodayModel(QObject* parent = nullptr);
    /// The calendar and locale the times of the column are told in.
    TodayModel(std::function<Calendar()> calendar, std::function<std::string()> locale,
               QObject* parent = nullptr);

    Store* store() const { return store_; }
    void setStore(Store* store);

    /// Shows this state instead of the store's (until the store publishes again).
    void show(const std::optional<Summary>& summary, bool stale, Connection connection, Instant now,
              const std::optional<std::string>& failure = std::nullopt);
    const TodayView& view() const { return view_; }

    double ring() const { return view_.ring; }
    QString ringRole() const { return view_.ringRole; }
    bool hasPace() const { return view_.hasPace; }
    QString noPace() const { return view_.noPace; }
    double pace() const { return view_.pace; }
    QString figureRole() const { return view_.figureRole; }
    QString word() const { return view_.word; }
    QString wordRole() const { return view_.wordRole; }
    QString advice() const { return view_.advice; }
    bool showsSpend() const { return view_.showsSpend; }
    QString spendTokens() const { return view_.spend.tokens; }
    QString spendMoney() const { return view_.spend.money; }
    bool hasWeek() const { return view_.hasWeek; }
    double weekUsed() const { return view_.weekUsed; }
    QString weekWord() const { return view_.weekWord; }
    QString weekWordShort() const { return view_.weekWordShort; }
    QString weekRole() const { return view_.weekRole; }
    double weekToday() const { return view_.weekToday; }
    /// Undefined in the views when there is no even pace to mark.
    QVariant weekEven() const;
    QString runsOut() const { return view_.runsOut; }
    QString runsOutShort() const { return view_.runsOutShort; }
    bool showsWeekSpend() const { return view_.showsWeekSpend; }
    QString weekSpendTokens() const { return view_.weekSpend.tokens; }
    QString weekSpendMoney() const { return view_.weekSpend.money; }
    QString weekNote() const { return view_.weekNote; }
    QString shortLeft() const { return view_.shortLeft; }
    QString shortRole() const { return view_.shortRole; }

signals:
    void storeChanged();
    /// Something the column shows changed.
    void changed();

private:
    void read();
    void publish(TodayView view);

    std::function<Calendar()> calendar_;
    std::function<std::string()> locale_;
    QPointer<Store> store_;
    TodayView view_;
};

} // namespace brindle
