/*
 * Builds a Store over a demo scenario for tests. Its settings and data live in a temporary folder,
 * and its clock and calendar read this object's members on every call, so a test moves time by
 * assigning `now`. The other helpers find Qt Quick items by a property, render the window before
 * sending a click or a pointer move, and read an item's text and visibility.
 */
#include "demo_store.h"

#include "wait_for.h"

#include <QTest>
#include <gtest/gtest.h>

namespace brindle::test {

namespace {

// The demo never reads the management key.
class NoKeychain : public Keychain {
public:
    // Both finish at once; read always yields an empty string, whatever it is asked for.
    QCoro::Task<QString> read(QString) override { co_return QString(); }
    QCoro::Task<> write(QString, QString) override { co_return; }
};

} // namespace

std::unique_ptr<Keychain> noKeychain() {
    return std::make_unique<NoKeychain>();
}

DemoStore::DemoStore(const std::string& scenario, const std::function<void(Demo&)>& edit,
                     Calendar calendar, Instant at, double timeScale, bool polled)
    : now(at), calendar_(std::move(calendar)) {
    // folder_ is constructed before the body runs, so its path is valid here.
    settings_ =
        std::make_unique<Settings>(folder_.filePath(QStringLiteral("settings.json")), noKeychain());
    auto demo = Demo::make(scenario, now, calendar_);
    // An unknown scenario fails the test but falls back to "empty", so the store is still built
    // and the test goes on.
    if (!demo) {
        ADD_FAILURE() << "no demo scenario " << scenario;
        demo = Demo::make("empty", now, calendar_);
    }
    // The edit runs on the demo before the Store takes ownership of it.
    if (edit)
        edit(*demo);
    StoreOptions options{*settings_};
    // These lambdas capture this, so the store reads now and calendar_ live. store_ is a member
    // and is destroyed together with them.
    options.clock = [this] { return now; };
    options.calendar = [this] { return calendar_; };
    options.locale = [this] { return calendar_.locale(); };
    options.folder = folder_.filePath(QStringLiteral("data"));
    options.openURL = [](const QUrl&) {};
    options.timeScale = timeScale;
    options.observeSleep = false;
    store_ = std::make_unique<Store>(std::move(demo), std::move(options));
    if (polled)
        poll();
}

DemoStore::~DemoStore() = default;

void DemoStore::poll() {
    // waitFor blocks until the store's poll task has finished.
    waitFor(store_->poll());
}

// A depth-first, pre-order search: the item itself is checked before its children, and children
// are searched in order, so the first match wins.
QQuickItem* itemWith(QQuickItem* root, const char* property, const QVariant& value) {
    if (!root)
        return nullptr;
    if (root->property(property) == value)
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = itemWith(child, property, value))
            return found;
    }
    return nullptr;
}

QQuickItem* named(QQuickItem* item, const char* objectName) {
    // objectName is compared as a QString variant; a null item returns null without a search.
    return item ? itemWith(item, "objectName", QString::fromLatin1(objectName)) : nullptr;
}

namespace {

// Layouts and popups take their places when the window is polished before a frame; rendering
// one makes sure the pointer meets the views where they are drawn.
void polish(QQuickWindow& window) {
    (void)window.grabWindow();
}

} // namespace

// ASSERT_TRUE on a null item fails the test and returns from this helper before any event is sent.
void click(QQuickWindow& window, QQuickItem* item) {
    ASSERT_TRUE(item);
    polish(window);
    // The item's centre in scene coordinates: a 100×40 item at scene (10, 20) is clicked at (60,
    // 40).
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, middle.toPoint());
}

void hover(QQuickWindow& window, QQuickItem* item, QPointF at) {
    ASSERT_TRUE(item);
    polish(window);
    // `at` is in the item's own coordinates and is mapped to the scene before the pointer moves.
    QTest::mouseMove(&window, item->mapToScene(at).toPoint());
}

QString textOf(QQuickItem* item) {
    return item ? item->property("text").toString() : QString();
}

bool shown(QQuickItem* item) {
    return item && item->isVisible();
}

} // namespace brindle::test
