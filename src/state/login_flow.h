#pragma once

#include <QString>
#include <optional>

namespace brindle {

/// The browser sign-in in progress, as the bubble shows it.
struct LoginFlow {
    /// Moves only forward: waiting, then done or failed.
    struct Phase {
        enum class Kind { waiting, done, failed };
        Kind kind = Kind::waiting;
        /// done: the proxy's completion message (may be empty); failed: the reason to show.
        QString message;

        static Phase waiting() { return {}; }
        static Phase done(QString message) { return {Kind::done, std::move(message)}; }
        static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    /// "codex", "claude", ...
    QString provider;
    /// The account being signed in again; absent when a new one is being added.
    std::optional<QString> account;
    Phase phase;
    /// The sign-in page; empty until the proxy has answered.
    QString url;

    bool operator==(const LoginFlow&) const = default;
};

} // namespace brindle
