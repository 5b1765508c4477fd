#pragma once

#include <functional>

namespace brindle {

/// The three actions the shell hands to the strip and the bubble's controls.
struct BubbleActions {
    std::function<void()> close;
    std::function<void()> openDashboard;
    std::function<void()> editAddress;
};

} // namespace brindle
