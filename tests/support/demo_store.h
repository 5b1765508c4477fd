#pragma once

#include "core/calendar.h"
#include "proxy/demo.h"
#include "state/settings.h"
#include "state/store.h"

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

namespace brindle::test {

/// A store over a demo scenario, by default in UTC and en_US at a moment the test can move, with
/// its settings in a temporary folder and every delay of the demo shortened (by `timeScale`; 0
/// waits not at all). Polled once unless `polled` is false.
class DemoStore {
public:
    /// Wednesday, 13 March 2024, 10:00 UTC.
    static constexpr Instant start = 1710324000;

    /// `edit` changes the demo before the store takes it.
    explicit DemoStore(const std::string& scenario, const std::function<void(Demo&)>& edit = {},
                       Calendar calendar = Calendar("UTC", "en_US"), Instant at = start,
                       double timeScale = 0.2, bool polled = true);
    ~DemoStore();

    Store& store() { return *store_; }
    /// Polls the demo backend once more.
    void poll();
    Calendar calendar() const { return calendar_; }
    std::string locale() const { return calendar_.locale(); }
    /// The store's clock reads this.
    Instant now = start;

private:
    Calendar calendar_;
    QTemporaryDir folder_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Store> store_;
};

/// The bubble's demo: Berlin on a Saturday afternoon in December, in en_US, without waits.
class BubbleDemoStore : public DemoStore {
public:
    /// 2026-12-12 15:00 in Berlin.
    static constexpr Instant at = 1797084000;

    explicit BubbleDemoStore(const std::string& scenario, bool polled = true)
        : DemoStore(scenario, {}, Calendar("Europe/Berlin", "en_US"), at, 0, polled) {}
};

/// A keychain that holds no key; the demo never asks for one.
std::unique_ptr<Keychain> noKeychain();

/// The first item under `root` (itself included) whose `property` reads `value`.
QQuickItem* itemWith(QQuickItem* root, const char* property, const QVariant& value);
/// The descendant of `item` with this object name, or null.
QQuickItem* named(QQuickItem* item, const char* objectName);
/// A left click in the middle of `item`.
void click(QQuickWindow& window, QQuickItem* item);
/// The pointer moves to `at` in `item`'s coordinates.
void hover(QQuickWindow& window, QQuickItem* item, QPointF at);
/// The item's "text".
QString textOf(QQuickItem* item);
/// Whether the item and every item above it are visible.
bool shown(QQuickItem* item);

} // namespace brindle::test
