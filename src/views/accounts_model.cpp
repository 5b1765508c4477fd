/*
 * Presents the store's account summary as a list model of per-account rows for the bubble. Any of
 * the listed store signals runs refresh, which rebuilds every row with rowOf, drops confirmations
 * whose account has gone, diffs the result into the live rows with syncRows, and recomputes the
 * tally and the empty flag. The row actions call store operations and do not update rows
 * themselves; their results come back through the same signals. asking_ holds each account's
 * pending confirmation, and setAsking refreshes so the row's question appears or disappears.
 */
#include "views/accounts_model.h"

#include "core/format.h"
#include "motion/motion.h"
#include "state/notifier.h"
#include "state/store.h"
#include "views/model_text.h"

#include <QCoroTask>
#include <algorithm>

namespace brindle {

namespace {

// The store's operations run on by themselves once started; the rows follow their outcome
// through the store's published state.
void detach(QCoro::Task<> task) {
    Q_UNUSED(task);
}

// Overload for the store operations that yield a bool; the result is not used.
void detach(QCoro::Task<bool> task) {
    Q_UNUSED(task);
}

/// The part of the tally for saved resets, or nothing.
QString resetsPart(std::int64_t count) {
    // For example, 1 gives "1 reset saved" and 3 gives "3 resets saved"; refresh appends this only
    // when at least one reset is saved.
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" reset") : QStringLiteral(" resets")) +
           QStringLiteral(" saved");
}

} // namespace

AccountsModel::AccountsModel(Store& store, BubbleActions actions,
                             std::function<Calendar()> calendar,
                             std::function<std::string()> locale, QObject* parent)
    : QAbstractListModel(parent), store_(store), actions_(std::move(actions)),
      calendar_(std::move(calendar)), locale_(std::move(locale)) {
    // Any of these seven store signals rebuilds the whole model; nowChanged among them keeps
    // time-based lines such as "Back in …" current.
    for (auto signal : {&Store::summaryChanged, &Store::connectionChanged, &Store::nowChanged,
                        &Store::watchesResetsChanged, &Store::workingChanged,
                        &Store::noticesChanged, &Store::loginChanged})
        connect(&store_, signal, this, &AccountsModel::refresh);
    // The model is filled at once, so the view has rows before the store signals anything.
    refresh();
}

int AccountsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AccountsModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows read as empty variants instead of indexing past rows_.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case accountIdRole:
        return r.id;
    case nameRole:
        return r.name;
    case providerRole:
        return r.provider;
    case lineRole:
        return r.line;
    case lineHueRole:
        return nameOf(r.lineHue);
    case needRole:
        return nameOf(r.need);
    case needTextRole:
        return titleOf(r.need);
    case resetTimeRole:
        return r.resetTime;
    case resetNoteRole:
        return r.resetNote;
    case resetHelpRole:
        return r.resetHelp;
    case fadedRole:
        return r.faded;
    case pausedRole:
        return r.paused;
    case inUseRole:
        return r.inUse;
    case againRole:
        return r.again;
    case offersResetRole:
        return r.offersReset;
    case resetUsableRole:
        return r.resetUsable;
    case resetItemRole:
        return r.resetItem;
    case pauseItemRole:
        return r.pauseItem;
    case askingRole:
        return nameOf(r.asking);
    case questionRole:
        return r.question;
    case moreNameRole:
        // Built on each read from the name instead of being stored in the row.
        return QStringLiteral("More for ") + r.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountsModel::roleNames() const {
    return {
        {accountIdRole, "accountId"},
        {nameRole, "name"},
        {providerRole, "provider"},
        {lineRole, "line"},
        {lineHueRole, "lineHue"},
        {needRole, "need"},
        {needTextRole, "needText"},
        {resetTimeRole, "resetTime"},
        {resetNoteRole, "resetNote"},
        {resetHelpRole, "resetHelp"},
        {fadedRole, "faded"},
        {pausedRole, "paused"},
        {inUseRole, "inUse"},
        {againRole, "again"},
        {offersResetRole, "offersReset"},
        {resetUsableRole, "resetUsable"},
        {resetItemRole, "resetItem"},
        {pauseItemRole, "pauseItem"},
        {askingRole, "asking"},
        {questionRole, "question"},
        {moreNameRole, "moreName"},
    };
}

// Linear search by id. The pointer points into rows_ and is valid only until the next refresh
// changes the vector.
const AccountsModel::Row* AccountsModel::row(const QString& id) const {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == id; });
    return found == rows_.end() ? nullptr : &*found;
}

bool AccountsModel::reduceMotion() const {
    return Motion::reduceMotion();
}

// The enum names that QML compares against; Need::none maps to an empty string.
QString AccountsModel::nameOf(Need need) {
    switch (need) {
    case Need::none:
        return {};
    case Need::cancel:
        return QStringLiteral("cancel");
    case Need::progress:
        return QStringLiteral("progress");
    case Need::resume:
        return QStringLiteral("resume");
    case Need::review:
        return QStringLiteral("review");
    case Need::signIn:
        return QStringLiteral("signIn");
    case Need::renew:
        return QStringLiteral("renew");
    case Need::useReset:
        return QStringLiteral("useReset");
    }
    return {};
}

QString AccountsModel::nameOf(Asking asking) {
    switch (asking) {
    case Asking::none:
        return {};
    case Asking::remove:
        return QStringLiteral("remove");
    case Asking::reset:
        return QStringLiteral("reset");
    }
    return {};
}

QString AccountsModel::nameOf(Hue hue) {
    switch (hue) {
    case Hue::secondary:
        return QStringLiteral("secondary");
    case Hue::green:
        return QStringLiteral("green");
    case Hue::orange:
        return QStringLiteral("orange");
    case Hue::red:
        return QStringLiteral("red");
    }
    return {};
}

// The action button's title; none and progress have no button, so they return an empty string.
QString AccountsModel::titleOf(Need need) {
    switch (need) {
    case Need::none:
    case Need::progress:
        return {};
    case Need::cancel:
        return QStringLiteral("Cancel");
    case Need::resume:
        return QStringLiteral("Resume");
    case Need::review:
        return QStringLiteral("Review");
    case Need::signIn:
        return QStringLiteral("Sign In");
    case Need::renew:
        return QStringLiteral("Renew");
    case Need::useReset:
        return QStringLiteral("Use Reset");
    }
    return {};
}

void AccountsModel::refresh() {
    const std::optional<Summary>& summary = store_.summary();
    // The calendar and locale are fetched once per refresh and shared by every row's date text.
    const Calendar calendar = calendar_();
    const std::string locale = locale_();

    std::vector<Row> rows;
    if (summary) {
        rows.reserve(summary->accounts.size());
        for (const AccountSummary& account : summary->accounts)
            rows.push_back(rowOf(account, calendar, locale));
    }
    // A confirmation goes away with its row.
    std::erase_if(asking_, [&](const auto& entry) {
        return std::none_of(rows.begin(), rows.end(),
                            [&](const Row& r) { return r.id == entry.first; });
    });
    syncRows(std::move(rows));

    QStringList parts;
    if (summary) {
        // A fixed order, codex then claude; a provider with no count or a zero count adds nothing.
        for (const char* provider : {"codex", "claude"}) {
            const auto found = summary->counts.find(provider);
            if (found != summary->counts.end() && found->second > 0) {
                parts.push_back(QString::number(found->second) + QLatin1Char(' ') +
                                Notifier::providerName(QString::fromLatin1(provider)));
            }
        }
    }
    // An empty tally reads "None yet", and the resets part may still follow it.
    if (parts.isEmpty())
        parts.push_back(QStringLiteral("None yet"));
    // For example, 2 codex accounts and 3 saved resets, while the store watches resets, join as
    // the codex part, then " · ", then "3 resets saved".
    if (summary && store_.watchesResets() && summary->resets >= 1)
        parts.push_back(resetsPart(summary->resets));
    const QString tally = parts.join(QStringLiteral(" · "));
    // Notifies only on a real change.
    if (tally != tally_) {
        tally_ = tally;
        emit tallyChanged();
    }

    // The empty state shows only while the connection is live; in any other connection state it
    // stays off even with no accounts.
    const bool empty =
        (!summary || summary->accounts.empty()) && store_.connection() == Connection::live;
    if (empty != showsEmpty_) {
        showsEmpty_ = empty;
        emit showsEmptyChanged();
    }
}

AccountsModel::Row AccountsModel::rowOf(const AccountSummary& a, const Calendar& calendar,
                                        const std::string& locale) const {
    // A single now for the whole row keeps its line, reset note and in-use flag consistent with
    // one another.
    const Instant now = store_.now();
    const QString id = text(a.id);
    const bool expired = a.signIn.state == SignIn::State::expired;
    const bool renewSoon = a.signIn.state == SignIn::State::renewSoon;
    const bool review = a.resets && a.resets->needsReview();
    const std::int64_t saved = a.resets ? a.resets->count() : 0;
    const bool working = store_.working().contains(id);
    // A sign-in again of this account belongs to its row; a new one to the new sign-in row.
    const std::optional<LoginFlow>& flow = store_.login();
    // Only a flow for this account's id belongs to the row; a flow for another id leaves it alone.
    const bool ownsLogin = flow && flow->account == id;

    Row r;
    r.id = id;
    r.name = text(a.name);
    r.provider = text(a.provider);

    // The status line takes the first that holds: a notice, this row's own login, working, paused,
    // review, sign-in ending soon, signed out, blocked, no weekly window yet, and otherwise the
    // week's use. For example, a paused account with a pending notice shows the notice.
    if (const auto notice = store_.notices().find(id); notice != store_.notices().end()) {
        r.line = notice->second.text;
        r.lineHue = notice->second.good ? Hue::green : Hue::red;
    } else if (ownsLogin) {
        // A waiting login sets no hue, so the line keeps the row's default hue.
        switch (flow->phase.kind) {
        case LoginFlow::Phase::Kind::done:
            r.line = QStringLiteral("Signed in");
            r.lineHue = Hue::green;
            break;
        case LoginFlow::Phase::Kind::failed:
            r.line = flow->phase.message;
            r.lineHue = Hue::red;
            break;
        case LoginFlow::Phase::Kind::waiting:
            r.line = QStringLiteral("Finish in your browser");
            break;
        }
    } else if (working) {
        r.line = QStringLiteral("Working");
    } else if (a.disabled) {
        r.line = QStringLiteral("Paused");
    } else if (review) {
        r.line = QStringLiteral("A reset may have been used");
        r.lineHue = Hue::orange;
    } else if (renewSoon) {
        // Without an end time, the countdown is measured from now to now.
        r.line = QStringLiteral("Sign-in ends in ") +
                 text(Fmt::until(a.signIn.until.value_or(now), now));
        r.lineHue = Hue::orange;
    } else if (expired) {
        r.line = QStringLiteral("Signed out");
    } else if (a.blocked) {
        r.line = a.blockedUntil
                     ? QStringLiteral("Back in ") + text(Fmt::until(*a.blockedUntil, now))
                     : QStringLiteral("At a limit");
        r.lineHue = Hue::orange;
    } else if (!a.longWindow) {
        r.line = QStringLiteral("Waiting for usage");
    } else {
        r.line = text(Fmt::percent(a.longWindow->used)) + QStringLiteral(" of the week");
    }

    // The action has its own priority. Notices do not affect it, and a signed-out account asks for
    // sign-in ahead of a renewal. A reset is offered only to a blocked account that is eligible
    // and has at least one saved reset.
    if (ownsLogin && flow->phase.kind == LoginFlow::Phase::Kind::waiting)
        r.need = Need::cancel;
    else if (working)
        r.need = Need::progress;
    else if (a.disabled)
        r.need = Need::resume;
    else if (review)
        r.need = Need::review;
    else if (expired)
        r.need = Need::signIn;
    else if (renewSoon)
        r.need = Need::renew;
    else if (a.blocked && a.resets && a.resets->eligible && !expired && saved >= 1)
        r.need = Need::useReset;

    // The reset texts are filled only when the weekly window knows when it resets. A reset 86400
    // or more ahead of now reads "in …", and a nearer one reads "renews".
    if (a.longWindow && a.longWindow->resetsAt) {
        const Instant t = *a.longWindow->resetsAt;
        r.resetTime = text(Fmt::shortReset(t, now, calendar, locale));
        r.resetNote = t - now >= 86400 ? QStringLiteral("in ") + text(Fmt::until(t, now))
                                       : QStringLiteral("renews");
        r.resetHelp =
            QStringLiteral("Its week renews ") + text(Fmt::when(t, now, calendar, locale));
    }

    // A paused or signed-out account is dimmed, unless it is at a limit.
    r.faded = (a.disabled || expired) && !a.blocked;
    r.paused = a.disabled;
    r.inUse = a.inUse(now);

    r.again = expired ? QStringLiteral("Sign In Again") : QStringLiteral("Renew Sign-in");
    r.offersReset = store_.watchesResets();
    // Unlike the useReset action, the menu item does not need a block, but it refuses a paused
    // account.
    r.resetUsable = a.resets && a.resets->eligible && !a.disabled && !expired && saved >= 1;
    r.resetItem = r.resetUsable ? QStringLiteral("Use a Saved Reset…")
                                : QStringLiteral("No Saved Reset to Use");
    r.pauseItem = a.disabled ? QStringLiteral("Resume") : QStringLiteral("Pause");

    // The question is built from the pending confirmation. For example, with 3 saved resets the
    // reset question reads "Use 1 of 3 saved resets?…".
    if (const auto asked = asking_.find(id); asked != asking_.end())
        r.asking = asked->second;
    if (r.asking == Asking::remove)
        r.question = QStringLiteral("Remove ") + r.name + QStringLiteral(" from this computer?");
    else if (r.asking == Asking::reset)
        r.question =
            QStringLiteral("Use 1 of %1 saved resets? It clears this account's limits now.")
                .arg(saved);
    return r;
}

void AccountsModel::syncRows(std::vector<Row> rows) {
    // Rows are matched by account id, so a row's view (its menu, its hover) survives a poll and
    // follows its account when pausing moves it.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        const QString& id = rows_[static_cast<std::size_t>(i)].id;
        if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.id == id; })) {
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    }
    // For each target position, a new id is inserted, an id found later in the list is moved up,
    // and then any content difference is signalled. For example, old [A,B,C] and new [C,A]: the
    // first pass removes B to give [A,C]; at 0, C moves up from 1 to give [C,A]; at 1, A already
    // matches.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i >= rows_.size() || rows_[i].id != rows[i].id) {
            const auto found = std::find_if(rows_.begin() + at, rows_.end(),
                                            [&](const Row& r) { return r.id == rows[i].id; });
            if (found == rows_.end()) {
                beginInsertRows({}, at, at);
                rows_.insert(rows_.begin() + at, rows[i]);
                endInsertRows();
                continue;
            }
            const int from = static_cast<int>(found - rows_.begin());
            // The search starts at `at` and the ids differ there, so from > at always holds, which
            // is the upward move for which Qt accepts `at` as the destination.
            beginMoveRows({}, from, from, {}, at);
            Row moved = std::move(*found);
            rows_.erase(found);
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
        }
        // Rows that compare equal send no dataChanged, so an unchanged poll does not disturb the
        // view.
        if (rows_[i] != rows[i]) {
            rows_[i] = std::move(rows[i]);
            emit dataChanged(index(at), index(at));
        }
    }
}

// Looks the account up in the store's summary; the pointer is valid while that summary stands.
const AccountSummary* AccountsModel::account(const QString& id) const {
    const std::optional<Summary>& summary = store_.summary();
    if (!summary)
        return nullptr;
    const std::string key = id.toStdString();
    for (const AccountSummary& a : summary->accounts) {
        if (a.id == key)
            return &a;
    }
    return nullptr;
}

void AccountsModel::act(const QString& id) {
    const Row* r = row(id);
    const AccountSummary* a = account(id);
    // An action needs both a row and its account; an id that has gone does nothing.
    if (!r || !a)
        return;
    switch (r->need) {
    case Need::none:
    case Need::progress:
        return;
    case Need::cancel:
        store_.endLogin();
        return;
    case Need::resume:
        detach(store_.setDisabled(id, false));
        return;
    case Need::review:
        if (actions_.openDashboard)
            actions_.openDashboard();
        return;
    case Need::signIn:
        store_.connect(text(a->provider), id);
        return;
    case Need::renew:
        detach(store_.renew(id));
        return;
    case Need::useReset:
        // A reset is never used directly from here; it first opens the row's confirmation.
        setAsking(id, Asking::reset);
        return;
    }
}

void AccountsModel::again(const QString& id) {
    const AccountSummary* a = account(id);
    if (!a)
        return;
    // A signed-out account goes through the full connect flow; any other state only renews the
    // sign-in.
    if (a->signIn.state == SignIn::State::expired)
        store_.connect(text(a->provider), id);
    else
        detach(store_.renew(id));
}

void AccountsModel::askReset(const QString& id) {
    const Row* r = row(id);
    // The same conditions as the row's reset menu item, so a call for an account that cannot use a
    // reset asks nothing.
    if (r && r->offersReset && r->resetUsable)
        setAsking(id, Asking::reset);
}

void AccountsModel::togglePause(const QString& id) {
    if (const AccountSummary* a = account(id))
        detach(store_.setDisabled(id, !a->disabled));
}

void AccountsModel::askRemove(const QString& id) {
    if (row(id))
        setAsking(id, Asking::remove);
}

void AccountsModel::dismiss(const QString& id) {
    setAsking(id, Asking::none);
}

// The confirmation is cleared before the store operation starts, so the question goes away at
// once, whatever the outcome.
void AccountsModel::confirm(const QString& id) {
    const auto asked = asking_.find(id);
    if (asked == asking_.end())
        return;
    const Asking what = asked->second;
    setAsking(id, Asking::none);
    if (what == Asking::remove)
        detach(store_.disconnect(id));
    else if (what == Asking::reset)
        detach(store_.useReset(id));
}

void AccountsModel::setAsking(const QString& id, Asking asking) {
    // Clearing removes the entry, so asking_ holds only pending confirmations.
    if (asking == Asking::none)
        asking_.erase(id);
    else
        asking_[id] = asking;
    // A full refresh, so the row's asking and question fields follow at once.
    refresh();
}

} // namespace brindle

#include "moc_accounts_model.cpp"
