#pragma once

#include <exception>
#include <optional>

#include <QCoroTask>
#include <QEventLoop>

namespace brindle::test {

// Runs a task to its end in a local event loop. QCoro::waitFor never returns when the task
// throws; this one rethrows the task's exception.
template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<T> result;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task) {
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

} // namespace brindle::test
