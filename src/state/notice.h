#pragma once

#include <QString>

namespace brindle {

/// A short-lived message under one account: the outcome of an action on it.
struct Notice {
    QString text;
    /// True for a success, false for an error.
    bool good = false;
    bool operator==(const Notice&) const = default;
};

} // namespace brindle
