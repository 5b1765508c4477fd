/*
 * Builds the month pager's list model, one row per month, from the oldest recorded month through
 * the months ahead where days off can be planned. `refresh` runs at construction and on each
 * history, clock or schedule change of the store. It rebuilds the month starts, the pages and the
 * month totals, merges the pages into the rows through `syncPages`, then re-reads the hovered day
 * and the weekday initials. The shown month and the hovered cell are local view state. `publish`
 * recomputes the title, position and caption from them and emits a signal only for what changed.
 */
#include "views/month_model.h"

#include "core/format.h"
#include "core/ledger.h"
#include "state/store.h"
#include "views/model_text.h"

#include <QLocale>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace brindle {

namespace {

// Compares only the year and month in the given calendar, so two instants on different days of one
// month match.
bool sameMonth(Instant a, Instant b, const Calendar& calendar) {
    const DateParts x = calendar.parts(a);
    const DateParts y = calendar.parts(b);
    return x.year == y.year && x.month == y.month;
}

// Whether the day counts for nothing in the schedule: a day off, or a weekday that weighs 0.
bool weighsNothing(const History::Cell& cell, const Schedule& schedule, const Calendar& calendar) {
    // A marked day off counts for nothing whatever its weekday weighs.
    if (schedule.daysOff.contains(cell.id))
        return true;
    // Weekdays run 1 to 7 and index the schedule's weights from 0; a weekday outside that range is
    // treated as weighing something.
    const int weekday = calendar.parts(cell.date).weekday;
    return weekday >= 1 && weekday <= 7 &&
           schedule.weekdays[static_cast<std::size_t>(weekday - 1)] <= 0;
}

QString joined(const QStringList& parts) {
    return parts.join(QStringLiteral(" · "));
}

} // namespace

MonthModel::MonthModel(Store& store, std::function<Calendar()> calendar,
                       std::function<std::string()> locale, QObject* parent)
    : QAbstractListModel(parent), store_(store), calendar_(std::move(calendar)),
      locale_(std::move(locale)) {
    // Any of these three store signals rebuilds the whole model; the refresh below fills it before
    // any view reads it.
    connect(&store_, &Store::historyChanged, this, &MonthModel::refresh);
    connect(&store_, &Store::nowChanged, this, &MonthModel::refresh);
    connect(&store_, &Store::paceChanged, this, &MonthModel::refresh);
    refresh();
}

int MonthModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

QVariant MonthModel::data(const QModelIndex& index, int role) const {
    // Rows outside the pages, and roles other than the three below, give an empty QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Page& page = pages_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case startRole:
        return page.start;
    case cellsRole:
        // Built anew on every read, with the calendar current at that moment.
        return cells(page);
    case rowsRole:
        // The number of weeks, so the grid's height follows the month: a month spread over 5 weeks
        // gives 5 rows.
        return static_cast<int>(page.weeks.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> MonthModel::roleNames() const {
    return {{startRole, "start"}, {cellsRole, "cells"}, {rowsRole, "rows"}};
}

QVariant MonthModel::cells(const Page& page) const {
    const Calendar calendar = calendar_();
    QVariantList out;
    // Weeks are laid end to end, so entry 7 × row + column is the cell at that row and column.
    for (const History::Week& week : page.weeks) {
        for (const std::optional<History::Cell>& cell : week) {
            QVariantMap m;
            // A blank slot, before the first or after the last day, carries only this key.
            m[QStringLiteral("blank")] = !cell.has_value();
            if (cell) {
                m[QStringLiteral("id")] = text(cell->id);
                m[QStringLiteral("number")] = QString::number(calendar.parts(cell->date).day);
                m[QStringLiteral("level")] = cell->level;
                m[QStringLiteral("future")] = cell->future;
                // Day keys are compared as strings with the page's today key, so only the cell
                // whose id equals it is outlined.
                m[QStringLiteral("today")] = cell->id == page.today;
                m[QStringLiteral("dayOff")] = page.schedule.daysOff.contains(cell->id);
                m[QStringLiteral("off")] = weighsNothing(*cell, page.schedule, calendar);
            }
            out.push_back(m);
        }
    }
    return out;
}

Instant MonthModel::month() const {
    // The user's choice wins; without one the current month is used, and with no starts at all the
    // present instant.
    if (shown_)
        return *shown_;
    if (present_ >= 0)
        return starts_[static_cast<std::size_t>(present_)];
    return now_;
}

int MonthModel::current() const {
    const Instant m = month();
    // A chosen month can drop out of the starts after a refresh; the position then falls back to
    // the current month's, while `month` still returns the chosen instant.
    const auto found = std::find(starts_.begin(), starts_.end(), m);
    if (found != starts_.end())
        return static_cast<int>(found - starts_.begin());
    return present_;
}

bool MonthModel::canGoForward() const {
    const int at = current();
    // False with no starts (`current` is -1) and on the last page.
    return at >= 0 && at + 1 < static_cast<int>(starts_.size());
}

QString MonthModel::hoveredId() const {
    return hovered_ ? text(hovered_->id) : QString();
}

std::optional<History::Cell> MonthModel::cellOf(const std::string& key) const {
    for (const Page& page : pages_) {
        for (const History::Week& week : page.weeks) {
            for (const auto& cell : week) {
                if (cell && cell->id == key)
                    return cell;
            }
        }
    }
    return std::nullopt;
}

const std::vector<History::Week>& MonthModel::weeks(int page) const {
    static const std::vector<History::Week> none;
    // Out-of-range pages get a shared empty grid, so callers can hold the reference without
    // checking.
    if (page < 0 || page >= rowCount())
        return none;
    return pages_[static_cast<std::size_t>(page)].weeks;
}

void MonthModel::refresh() {
    const Calendar calendar = calendar_();
    const History& history = store_.history();
    now_ = store_.now();
    starts_ = history.monthStarts(now_, least, calendar);
    // At this point the last start is the current month, so its index is kept before the months
    // ahead are appended.
    present_ = static_cast<int>(starts_.size()) - 1;
    // Then the months ahead, where days off are planned.
    const auto horizon = calendar.addingDays(now_, planningDays);
    // When the calendar cannot add the days, the horizon is empty, `lastMonth` is empty and no
    // month ahead is added.
    const auto lastMonth = horizon ? calendar.startOfMonth(*horizon) : std::nullopt;
    if (present_ >= 0 && lastMonth) {
        const Instant thisMonth = starts_.back();
        // 400 / 28 caps the loop at 14 months; it stops earlier at the first month that starts
        // after the month holding the horizon.
        for (int ahead = 1; ahead <= planningDays / 28; ++ahead) {
            const auto next = calendar.addingMonths(thisMonth, ahead);
            if (!next || *next > *lastMonth)
                break;
            starts_.push_back(*next);
        }
    }
    months_ = history.months(recordedMonths, now_, calendar);
    schedule_ = store_.schedule();

    // One top of the heat scale for every month, so that months compare at a glance.
    const double most = history.busiest();
    // Today's key is the same on every page, so each page can mark its today cell without reading
    // the clock.
    const std::string today = Ledger::dayKey(now_, calendar);
    std::vector<Page> pages;
    pages.reserve(starts_.size());
    // Every page holds its own copy of the schedule, so a schedule change makes the pages compare
    // unequal and reach the views through `syncPages`.
    for (Instant start : starts_)
        pages.push_back({start, history.calendar(start, most, now_, calendar), today, schedule_});
    syncPages(std::move(pages));

    // The day under the pointer keeps its place but shows its fresh record.
    if (hovered_)
        setHovered(cellOf(hovered_->id));

    const std::vector<std::string> symbols = calendar.veryShortWeekdaySymbols();
    QStringList weekdays;
    if (symbols.size() == 7) {
        // Rotates the symbols to start at the first weekday: with `firstWeekday` 2 the indices run
        // 1 to 6, then 0. A calendar without exactly seven symbols leaves the list empty.
        for (int i = 0; i < 7; ++i)
            weekdays.push_back(
                text(symbols[static_cast<std::size_t>((calendar.firstWeekday() - 1 + i) % 7)]));
    }
    if (weekdays != weekdays_) {
        weekdays_ = weekdays;
        emit weekdaysChanged();
    }
    // Runs last, because the title, position and caption read the starts, pages and hover
    // refreshed above.
    publish();
}

void MonthModel::syncPages(std::vector<Page> pages) {
    // Months only come and go at either end; pages that stay keep their views, so the pager
    // does not jump when a poll brings a new day.
    for (int i = static_cast<int>(pages_.size()) - 1; i >= 0; --i) {
        // Walking backwards keeps the lower indices valid while rows are removed.
        const Instant start = pages_[static_cast<std::size_t>(i)].start;
        const bool kept = std::any_of(pages.begin(), pages.end(),
                                      [&](const Page& p) { return p.start == start; });
        if (!kept) {
            beginRemoveRows({}, i, i);
            pages_.erase(pages_.begin() + i);
            endRemoveRows();
        }
    }
    // Each new page either matches the row at its index or is inserted there. Example: rows [Feb,
    // Mar] and new pages [Mar, Apr] remove Feb, keep Mar at 0 and insert Apr at 1.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int row = static_cast<int>(i);
        if (i < pages_.size() && pages_[i].start == pages[i].start) {
            // A kept page whose cells, today or schedule changed is replaced in place; only the
            // cells and rows roles are signalled, since its start is the same.
            if (pages_[i] != pages[i]) {
                pages_[i] = std::move(pages[i]);
                emit dataChanged(index(row), index(row), {cellsRole, rowsRole});
            }
            continue;
        }
        beginInsertRows({}, row, row);
        pages_.insert(pages_.begin() + row, std::move(pages[i]));
        endInsertRows();
    }
}

void MonthModel::step(int by) {
    const int target = current() + by;
    // Ignored with no starts, or when the target lies before the first month or past the last.
    if (current() < 0 || target < 0 || target >= static_cast<int>(starts_.size()))
        return;
    setShown(starts_[static_cast<std::size_t>(target)]);
}

void MonthModel::show(int page) {
    if (page < 0 || page >= static_cast<int>(starts_.size()))
        return;
    setShown(starts_[static_cast<std::size_t>(page)]);
}

void MonthModel::setShown(Instant start) {
    if (shown_ == start)
        return;
    shown_ = start;
    publish();
}

void MonthModel::point(int page, double x, double y, double width) {
    const std::vector<History::Week>& grid = weeks(page);
    // Seven cells and six gaps fill the width. At 160 points a cell is (160 − 18) / 7 ≈ 20.3, so x
    // = 45 gives column floor(45 / 23.3) = 1, and y = 25 gives row floor(25 / 21) = 1. A point in
    // a gap belongs to the cell before it.
    const double cell = (width - 6 * gap) / 7;
    const double column = std::floor(x / (cell + gap));
    const double row = std::floor(y / (rowHeight + gap));
    std::optional<History::Cell> found;
    // Outside the grid, or on a blank slot, `found` stays empty and the hover is cleared.
    if (column >= 0 && column < 7 && row >= 0 && row < static_cast<double>(grid.size()))
        found = grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    setHovered(std::move(found));
}

void MonthModel::pick(const QString& id) {
    // An id found on no page leaves the hover as it was.
    if (auto cell = cellOf(id.toStdString()))
        setHovered(std::move(cell));
}

void MonthModel::leave() {
    setHovered(std::nullopt);
}

void MonthModel::setHovered(std::optional<History::Cell> cell) {
    // Cells compare whole, so the same day with a fresh record still gets past this check.
    if (cell == hovered_)
        return;
    // `hoveredChanged` fires only when the day changes or a hover starts or ends; a fresh record
    // for the same day only updates the caption through `publish`.
    const bool moved = hoveredId() != (cell ? text(cell->id) : QString()) ||
                       hovered_.has_value() != cell.has_value();
    hovered_ = std::move(cell);
    if (moved)
        emit hoveredChanged();
    publish();
}

void MonthModel::publish() {
    const Calendar calendar = calendar_();
    // The month's full name in the locale, upper-cased by that locale's rules.
    const QString title =
        QLocale(text(locale_())).toUpper(text(Fmt::format(month(), "MMMM", calendar, locale_())));
    const int at = current();
    const bool forward = canGoForward();
    // One signal covers the title, the position and the forward step; `canGoBack` follows from
    // `current`.
    if (title != title_ || at != publishedCurrent_ || forward != publishedForward_) {
        title_ = title;
        publishedCurrent_ = at;
        publishedForward_ = forward;
        emit shownChanged();
    }
    const QString caption = captionText();
    if (caption != caption_) {
        caption_ = caption;
        emit captionChanged();
    }
}

bool MonthModel::canTakeOff(const QString& id) const {
    // Compares day keys as strings with today's key, so today itself can be taken off; an empty id
    // never can.
    return !id.isEmpty() && id.toStdString() >= Ledger::dayKey(now_, calendar_());
}

bool MonthModel::isDayOff(const QString& id) const {
    return store_.daysOff().contains(id.toStdString());
}

void MonthModel::toggleDayOff(const QString& id) {
    // A past day that is marked can still be unmarked, but a past day cannot be marked.
    if (canTakeOff(id) || isDayOff(id))
        store_.setDayOff(id.toStdString(), !isDayOff(id));
}

QString MonthModel::captionText() const {
    const Calendar calendar = calendar_();
    if (hovered_) {
        const QString date = text(Fmt::format(hovered_->date, "MMMd", calendar, locale_()));
        // A day that weighs nothing is a day off, whatever the pace of the other days.
        const bool off = weighsNothing(*hovered_, schedule_, calendar);
        // A future day only says whether it is planned off or worked.
        if (hovered_->future)
            return joined({date, off ? QStringLiteral("Day off") : QStringLiteral("Work day")});
        const auto& day = hovered_->day;
        // A day with no tokens and nothing used reads "nothing", or "Day off" when it weighs
        // nothing.
        if (!day || (day->tokens <= 0 && day->used <= 0))
            return joined({date, off ? QStringLiteral("Day off") : QStringLiteral("nothing")});
        QStringList parts{date, text(Fmt::tokens(day->tokens))};
        // Spend below half a cent is left out.
        if (day->spend >= 0.005)
            parts.push_back(QStringLiteral("≈ ") + text(Fmt::money(day->spend)));
        // A day that weighs nothing shows "Day off" in place of its pace; the pace percentage is
        // rounded to a whole number.
        if (off)
            parts.push_back(QStringLiteral("Day off"));
        else if (day->pace)
            parts.push_back(QStringLiteral("pace %1%").arg(std::llround(*day->pace)));
        return joined(parts);
    }
    // Without a hovered day, the caption totals the shown month, found among the recorded months
    // by year and month.
    const Instant m = month();
    const auto record = std::find_if(months_.begin(), months_.end(), [&](const History::Month& r) {
        return sameMonth(r.start, m, calendar);
    });
    // A month with no record, or with no tokens, reads "Nothing yet".
    if (record == months_.end() || record->tokens <= 0)
        return QStringLiteral("Nothing yet");
    QStringList parts{text(Fmt::tokens(record->tokens)) + QStringLiteral(" tokens")};
    if (record->spend >= 0.005)
        parts.push_back(QStringLiteral("≈ ") + text(Fmt::money(record->spend)));
    // Uses the singular only for exactly one active day.
    parts.push_back(QString::number(record->activeDays) +
                    (record->activeDays == 1 ? QStringLiteral(" day") : QStringLiteral(" days")));
    return joined(parts);
}

} // namespace brindle

#include "moc_month_model.cpp"
