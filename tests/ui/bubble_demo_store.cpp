/*
 * Builds a Store over a named demo scenario with a fixed clock, a Berlin calendar, an en_US locale
 * and a keychain that stores nothing, with its files in a temporary folder.
 */
#include "bubble_demo_store.h"

#include "../app/wait_for.h"
#include "app/demo.h"

#include <gtest/gtest.h>

namespace brindle::test {

namespace {

class NoKeychain final : public Keychain {
public:
    QCoro::Task<QString> read(QString) override { co_return QString(); }
    QCoro::Task<> write(QString, QString) override { co_return; }
};

const Calendar& berlin() {
    static const Calendar calendar("Europe/Berlin", "en_US");
    return calendar;
}

} // namespace

BubbleDemoStore::BubbleDemoStore(const std::string& scenario, bool polled)
    : settings_(folder_.filePath(QStringLiteral("settings.json")), std::make_unique<NoKeychain>()) {
    auto demo = Demo::make(scenario, now, berlin());
    // A scenario that Demo::make cannot build is recorded as a failure that names it, and the
    // store is still constructed.
    EXPECT_TRUE(demo) << scenario;
    StoreOptions options{settings_};
    // A fixed clock keeps every time the views render the same from run to run.
    options.clock = [] { return now; };
    options.calendar = [] { return berlin(); };
    options.locale = [] { return std::string("en_US"); };
    options.folder = folder_.filePath(QStringLiteral("data"));
    options.observeSleep = false;
    options.timeScale = 0;
    store_ = std::make_unique<Store>(std::move(demo), options);
    if (polled)
        poll();
}

BubbleDemoStore::~BubbleDemoStore() = default;

void BubbleDemoStore::poll() {
    waitFor(store_->poll());
}

} // namespace brindle::test
