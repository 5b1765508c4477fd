#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brindle::test {

/// How long waitFor lets a task run before it fails the test: far beyond anything a passing
/// test waits for (the longest are the proxy's start and the clients' own time limits), and far
/// below CTest's limit, so a task that never ends is reported as such instead of killed.
inline constexpr std::chrono::seconds waitForLimit{30};

namespace detail {

// Shared with the task, which may outlive a waitFor that gave up on it.
template <typename T> struct Outcome {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <> struct Outcome<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->result.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

template <typename T> std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto running = settle(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(waitForLimit);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done) {
        ADD_FAILURE() << "the awaited task did not finish within " << waitForLimit.count() << " s";
        throw std::runtime_error("waitFor: the task did not finish in time");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return outcome;
}

} // namespace detail

/// Runs `task` to completion in a nested event loop and returns its result or rethrows its
/// exception. (QCoro::waitFor never returns when the task throws.) A task still running after
/// waitForLimit fails the test and ends it with an exception.
template <typename T> T waitFor(QCoro::Task<T> task) {
    return std::move(*detail::run(std::move(task))->result);
}

inline void waitFor(QCoro::Task<> task) {
    detail::run(std::move(task));
}

} // namespace brindle::test
