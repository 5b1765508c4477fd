#pragma once

#include "core/history.h"
#include "core/schedule.h"
#include "platform/clock.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brindle {

class Store;

/// The month column: the months that can be shown, the one shown with its name and caption,
/// and, as the rows of the list, one page of day cells per month for the pager (oldest first).
/// The pages reach from the oldest recorded month to the months ahead in which days off can be
/// planned; the pager opens on the current month. It reads the store's history, clock and
/// schedule and changes only its own view state: the month shown and the day under the pointer.
///
/// A page's `cells` are the month's weeks laid end to end, seven per row; each is a map with
/// "blank" and, for a day, "id" (the day key), "number", "level", "future", "today", "dayOff"
/// (marked as a day off) and "off" (weighs nothing in the schedule: marked, or a weekday off).
class MonthModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble makes its month model over the store.")
    Q_PROPERTY(int current READ current NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY shownChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY shownChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    Q_PROPERTY(QString hoveredId READ hoveredId NOTIFY hoveredChanged)
    Q_PROPERTY(bool hovering READ hovering NOTIFY hoveredChanged)
    Q_PROPERTY(QStringList weekdays READ weekdays NOTIFY weekdaysChanged)

public:
    enum Role { startRole = Qt::UserRole + 1, cellsRole, rowsRole };

    /// The space between two cells and between two rows, and a row's height, in points.
    static constexpr double gap = 3;
    static constexpr double rowHeight = 18;
    /// At least this many months can be shown: the current one and the two before it.
    static constexpr int least = 3;
    /// Month totals reach back this far.
    static constexpr int recordedMonths = 24;
    /// Days off can be planned this many days ahead: as far as the settings keep them behind.
    static constexpr int planningDays = 400;

    explicit MonthModel(Store& store, std::function<Calendar()> calendar = currentCalendar,
                        std::function<std::string()> locale = currentLocale,
                        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The first instants of the months that can be shown, oldest first.
    const std::vector<Instant>& starts() const { return starts_; }
    /// The month chosen by the user; absent means the newest.
    std::optional<Instant> shown() const { return shown_; }
    /// The month to show: the chosen one, else the current one.
    Instant month() const;
    /// The position of `month` among the starts, or the current month's position when it is not
    /// among them; -1 without starts.
    int current() const;
    bool canGoBack() const { return current() > 0; }
    bool canGoForward() const;
    /// The month's name in upper case.
    QString title() const { return title_; }
    QString caption() const { return caption_; }
    const std::optional<History::Cell>& hovered() const { return hovered_; }
    QString hoveredId() const;
    bool hovering() const { return hovered_.has_value(); }
    /// The seven weekday initials, starting at the calendar's first weekday.
    QStringList weekdays() const { return weekdays_; }
    /// The grid of the page at `page`, as weeks.
    const std::vector<History::Week>& weeks(int page) const;

    /// The stepper: moves the shown month by `by` months when there is one there.
    Q_INVOKABLE void step(int by);
    /// The pager settled on the page at `page`.
    Q_INVOKABLE void show(int page);
    /// The pointer is at (x, y) over the grid of the page at `page`, `width` points wide.
    Q_INVOKABLE void point(int page, double x, double y, double width);
    /// The keyboard is on the day `id` of one of the pages.
    Q_INVOKABLE void pick(const QString& id);
    /// The pointer left the grid.
    Q_INVOKABLE void leave();
    /// Today and the days after it can be marked off.
    Q_INVOKABLE bool canTakeOff(const QString& id) const;
    Q_INVOKABLE bool isDayOff(const QString& id) const;
    /// Marks the day off, or unmarks it.
    Q_INVOKABLE void toggleDayOff(const QString& id);

signals:
    void shownChanged();
    void captionChanged();
    void hoveredChanged();
    void weekdaysChanged();

private:
    struct Page {
        Instant start = 0;
        std::vector<History::Week> weeks;
        /// The day key of today, which decides the outlined cell.
        std::string today;
        /// The weekdays' weights and the days off.
        Schedule schedule;
        bool operator==(const Page&) const = default;
    };

    /// Works everything out again from the store's history and clock.
    void refresh();
    void syncPages(std::vector<Page> pages);
    void setShown(Instant start);
    void setHovered(std::optional<History::Cell> cell);
    /// The cell of the day `key` on any page.
    std::optional<History::Cell> cellOf(const std::string& key) const;
    /// Title, stepper and caption of the month shown.
    void publish();
    QString captionText() const;
    QVariant cells(const Page& page) const;

    Store& store_;
    std::function<Calendar()> calendar_;
    std::function<std::string()> locale_;

    std::vector<Page> pages_;
    std::vector<Instant> starts_;
    /// The position of the current month among the starts.
    int present_ = -1;
    std::vector<History::Month> months_;
    Schedule schedule_;
    Instant now_ = 0;
    std::optional<Instant> shown_;
    std::optional<History::Cell> hovered_;

    QString title_;
    QString caption_;
    int publishedCurrent_ = -1;
    bool publishedForward_ = false;
    QStringList weekdays_;
};

} // namespace brindle
