/*
 * Turns the store's summary, staleness, connection, clock and failure into a `TodayView` of texts
 * and colour-role names, which `TodayModel` hands to the views. `TodayView::of` depends only on
 * its arguments. `read` builds on it and adds the parts that need the calendar and locale, and
 * only for a summary that is not stale. `publish` compares each new view with the last one and
 * emits `changed` only on a difference, so a tick of the store's clock that changes nothing on
 * screen redraws nothing.
 */
#include "views/today_model.h"

#include "core/advice.h"
#include "core/format.h"
#include "state/store.h"
#include "views/model_text.h"

namespace brindle {

namespace {

// The return after the switch covers a value outside the enum.
QString paceRole(Pace pace) {
    switch (pace) {
    case Pace::under:
        return QStringLiteral("blue");
    case Pace::on:
        return QStringLiteral("green");
    case Pace::over:
        return QStringLiteral("orange");
    }
    return QStringLiteral("green");
}

QString toneRole(Tone tone) {
    switch (tone) {
    case Tone::err:
        return QStringLiteral("red");
    case Tone::warn:
        return QStringLiteral("orange");
    case Tone::normal:
        return QStringLiteral("secondary");
    }
    return QStringLiteral("secondary");
}

} // namespace

SpendText SpendText::of(double tokens, double dollars) {
    SpendText spend;
    spend.tokens = text(Fmt::tokens(tokens)) + QStringLiteral(" tokens");
    // Below half a cent `money` stays empty; 0.004 dollars shows only the tokens.
    if (dollars >= 0.005)
        spend.money = QStringLiteral("  ≈ ") + text(Fmt::money(dollars));
    return spend;
}

TodayView TodayView::of(const std::optional<Summary>& summary, bool stale, Connection connection,
                        Instant now, const std::optional<std::string>& failure) {
    TodayView view;
    view.advice = text(Advice::sentence(summary, stale, connection, now, failure));

    // Without a pace the ring is 0, and `pace`, `word` and the figure and word roles keep their
    // defaults.
    view.ring = summary && summary->pace ? *summary->pace : 0;
    view.hasPace = summary && summary->pace;
    if (!view.hasPace) {
        view.ringRole = QStringLiteral("secondary");
        if (summary && summary->dayOff)
            view.noPace = QStringLiteral("Off");
    } else if (summary->blocked) {
        view.pace = *summary->pace;
        view.ringRole = view.figureRole = view.wordRole = QStringLiteral("red");
        view.word = QStringLiteral("at a limit");
    } else {
        view.pace = *summary->pace;
        const Pace pace = paceOfDay(*summary->pace);
        view.ringRole = view.wordRole = paceRole(pace);
        // Only an over pace colours the figure; under and on keep it primary while the ring and
        // word take blue or green.
        view.figureRole = pace == Pace::over ? paceRole(pace) : QStringLiteral("primary");
        view.word = text(Advice::paceWord(pace));
    }
    // Fewer than one token today hides the spend line altogether.
    if (summary && summary->tokensToday >= 1) {
        view.showsSpend = true;
        view.spend = SpendText::of(summary->tokensToday, summary->spendToday);
    }

    // With no summary the week counts as on pace, so its role is green.
    const Pace week = summary ? Advice::weekPace(*summary) : Pace::on;
    if (summary) {
        // The line under the bar tells the run-out while the figures are not stale.
        const bool runsOut =
            !stale && summary->runsOutAt && summary->week && summary->week->nextReset;
        view.weekWord = text(Advice::weekWord(*summary, runsOut));
        view.weekWordShort = text(Advice::weekWord(*summary, runsOut, true));
    } else {
        view.weekWord = view.weekWordShort = text(Advice::paceWord(week));
    }
    view.weekRole = paceRole(week);
    if (summary && summary->week) {
        view.hasWeek = true;
        view.weekUsed = summary->week->used();
    }
    if (summary) {
        view.weekToday = summary->usedToday.value_or(0);
        if (summary->evenRemaining)
            view.weekEven = 100 - *summary->evenRemaining;
    }
    if (summary && summary->tokensWeek >= 1) {
        view.showsWeekSpend = true;
        view.weekSpend = SpendText::of(summary->tokensWeek, summary->spendWeek);
    } else {
        // The note appears only in place of the week's spend line, and it tells a summary without
        // proxy tokens apart from having no summary at all.
        view.weekNote = summary ? QStringLiteral("No tokens through the proxy yet")
                                : QStringLiteral("No usage yet");
    }
    if (summary && summary->shortPool) {
        const double remaining = summary->shortPool->remaining;
        view.shortLeft =
            QStringLiteral("5h ") + text(Fmt::percent(remaining)) + QStringLiteral(" left");
        // The label's colour comes from `toneOfRemaining`.
        view.shortRole = toneRole(toneOfRemaining(remaining));
    }
    return view;
}

TodayModel::TodayModel(QObject* parent) : TodayModel(currentCalendar, currentLocale, parent) {}

TodayModel::TodayModel(std::function<Calendar()> calendar, std::function<std::string()> locale,
                       QObject* parent)
    : QObject(parent), calendar_(std::move(calendar)), locale_(std::move(locale)),
      view_(TodayView::of(std::nullopt, false, Connection::loading, 0)) {}

void TodayModel::setStore(Store* store) {
    if (store_ == store)
        return;
    if (store_)
        QObject::disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store_) {
        // Each of these signals leads to a full `read`; `publish` drops the results that are
        // unchanged.
        for (auto signal : {&Store::summaryChanged, &Store::staleChanged, &Store::connectionChanged,
                            &Store::failureChanged, &Store::nowChanged})
            connect(store_, signal, this, &TodayModel::read);
    }
    emit storeChanged();
    // Read at once so that a new store shows straight away; with a null store `read` returns and
    // the last view stays on screen.
    read();
}

void TodayModel::show(const std::optional<Summary>& summary, bool stale, Connection connection,
                      Instant now, const std::optional<std::string>& failure) {
    publish(TodayView::of(summary, stale, connection, now, failure));
}

QVariant TodayModel::weekEven() const {
    return view_.weekEven ? QVariant(*view_.weekEven) : QVariant();
}

void TodayModel::read() {
    if (!store_)
        return;
    std::optional<std::string> failure;
    if (store_->failure())
        failure = store_->failure()->toStdString();
    TodayView view = TodayView::of(store_->summary(), store_->stale(), store_->connection(),
                                   store_->now(), failure);
    // A stale or missing summary leaves the run-out texts empty and keeps the advice from
    // `TodayView::of`.
    if (const auto& summary = store_->summary(); summary && !store_->stale()) {
        // What the pace leaves out (a model used up everywhere, figures the proxy left old)
        // matters more than the pace's own sentence, whose figure and word show above it: the
        // column has room for one. A block, a day off or a missing sign-in keep their words.
        const auto notes = Advice::notes(*summary, store_->now(), calendar_(), locale_(),
                                         store_->figuresOldAfter());
        // There is no pace sentence for a block, a day off, a summary without accounts, or a
        // missing pace while some account is signed out.
        const bool paceSentence =
            !summary->blocked && !summary->dayOff &&
            !(summary->accounts.empty() || (!summary->pace && summary->signedOut > 0));
        // The first note replaces the advice only on a live connection.
        if (!notes.empty() && paceSentence && store_->connection() == Connection::live)
            view.advice = QString::fromStdString(notes.front());
        view.runsOut = QString::fromStdString(
            Advice::runsOutBriefly(*summary, store_->now(), calendar_(), locale_()));
        view.runsOutShort = QString::fromStdString(
            Advice::runsOutAt(*summary, store_->now(), calendar_(), locale_()));
    }
    publish(std::move(view));
}

void TodayModel::publish(TodayView view) {
    // Relies on the defaulted `==`, which compares every field, `SpendText` included.
    if (view == view_)
        return;
    view_ = std::move(view);
    emit changed();
}

} // namespace brindle

#include "moc_today_model.cpp"
