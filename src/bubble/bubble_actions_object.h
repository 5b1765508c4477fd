#pragma once

#include "bubble/bubble_actions.h"

#include <QObject>

namespace brindle {

/// The shell's bubble actions offered to the views, which call them as methods.
class BubbleActionsObject : public QObject {
    Q_OBJECT
public:
    explicit BubbleActionsObject(BubbleActions actions, QObject* parent = nullptr)
        : QObject(parent), actions_(std::move(actions)) {}

    const BubbleActions& actions() const { return actions_; }

    Q_INVOKABLE void close() { run(actions_.close); }
    Q_INVOKABLE void openDashboard() { run(actions_.openDashboard); }
    Q_INVOKABLE void editAddress() { run(actions_.editAddress); }

private:
    static void run(const std::function<void()>& action) {
        if (action)
            action();
    }

    BubbleActions actions_;
};

} // namespace brindle
