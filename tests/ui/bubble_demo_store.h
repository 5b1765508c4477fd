#pragma once

#include "app/settings.h"
#include "app/store.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

namespace brindle::test {

/// A store on a demo scenario, polled once, with its settings in a temporary folder, no
/// keychain and no waiting: what the views read.
class BubbleDemoStore {
public:
    static constexpr Instant now = 1797084000; // 2026-12-12 15:00 in Berlin

    explicit BubbleDemoStore(const std::string& scenario, bool polled = true);
    ~BubbleDemoStore();

    Store& store() { return *store_; }
    /// Polls the demo backend once more.
    void poll();

private:
    QTemporaryDir folder_;
    Settings settings_;
    std::unique_ptr<Store> store_;
};

} // namespace brindle::test
