#pragma once

#include "core/calendar.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brindle {

/// The platform's Dock, as far as the strip needs it: its preference domain "com.apple.dock",
/// its restart, its process, its accessibility items and its two private calls. Every call may
/// fail; a failure reads as absent, empty or null, never as an exception.
///
/// Coordinates: the screens' frames are in the desktop's bottom-left-origin coordinates (y
/// upwards, origin at the bottom left of the primary screen). The accessibility positions and
/// the private bar rectangle are in top-left-origin coordinates, as the Dock reports them;
/// `DockSpace` flips them with the primary screen's height.
class DockHost {
public:
    /// An accessibility element of the Dock's process; the host alone looks inside.
    using Element = std::shared_ptr<const void>;
    /// An accessibility attribute's value: absent when it cannot be read or has a type other
    /// than these (children, a string, a point value, a size value).
    using Attribute =
        std::variant<std::monostate, std::vector<Element>, std::string, QPointF, QSizeF>;
    /// A running application as the window server lists it.
    struct RunningApplication {
        bool regular = true;                  // the regular activation policy (shown in the Dock)
        std::optional<std::string> bundleURL; // the application bundle's URL
        bool operator==(const RunningApplication&) const = default;
    };
    /// "CoreDockGetRect": the Dock bar's frame, top-left origin.
    using GetRect = std::function<QRectF()>;
    /// "CoreDockGetAutoHideEnabled": nonzero when the Dock hides itself.
    using GetHides = std::function<std::uint8_t()>;

    virtual ~DockHost() = default;

    /// Whether this desktop has a Dock at all; without one nothing else here means anything.
    virtual bool hasDock() = 0;

    /// The domain's value for `key` as this process last read or set it; null when absent.
    virtual nlohmann::json preference(const std::string& key) = 0;
    virtual void setPreference(const std::string& key, const nlohmann::json& value) = 0;
    /// Flushes values set here to disk and rereads the domain.
    virtual void synchronize() = 0;
    /// The whole domain through the defaults system, an object; absent when unavailable.
    virtual std::optional<nlohmann::json> defaults() = 0;

    /// Restarts the Dock ("killall Dock") and waits until the command exits; the restarted Dock
    /// rereads its preferences. A failure to run the command is ignored.
    virtual void restartDock() = 0;

    /// The Dock's process identifier; absent when no Dock runs.
    virtual std::optional<int> dockProcess() = 0;
    /// When the process started, from the kernel's record; absent when that cannot be read.
    virtual std::optional<Instant> processStart(int pid) = 0;
    virtual std::vector<RunningApplication> runningApplications() = 0;

    /// Whether the user lets this process use the Accessibility interface.
    virtual bool isTrusted() = 0;
    virtual Element application(int pid) = 0;
    virtual void setMessagingTimeout(const Element& element, double seconds) = 0;
    virtual Attribute attribute(const Element& element, const std::string& name) = 0;

    /// The private entry points, resolved by name; empty when the Dock does not offer them.
    virtual GetRect resolveGetRect() = 0;
    virtual GetHides resolveGetHides() = 0;

    /// The screens' frames; the first is the primary screen.
    virtual std::vector<QRectF> screens() = 0;
};

} // namespace brindle
