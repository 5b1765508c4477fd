/*
 * Lets synchronous test code run a QCoro task to its end. waitFor starts a detail::settle
 * coroutine that awaits the task and stores its result or exception. settle then sets done and
 * quits a local QEventLoop, after which waitFor rethrows the exception or returns the value.
 */
#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace brindle::test {

namespace detail {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                     bool& done, QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                            QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

/// Runs `task` to completion in a nested event loop and returns its result or rethrows its
/// exception. (QCoro::waitFor never returns when the task throws.)
template <typename T> T waitFor(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // `running` keeps the settle coroutine alive while it writes through references to these
    // locals, until waitFor returns.
    auto running = detail::settle(std::move(task), result, error, done, loop);
    // A task that completes without suspending has already set done, and quit() on a loop that is
    // not running does nothing, so exec() would never return; it is skipped in that case.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitFor(QCoro::Task<> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto running = detail::settle(std::move(task), error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace brindle::test
