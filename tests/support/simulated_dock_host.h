#pragma once

#include "platform/clock.h"
#include "platform/dock_host.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

/// A Dock in memory: a preference domain, a process with a start time, accessibility items laid
/// out from the preferences, the two private calls and the screens. Tests set its fields freely
/// and read its counters. A restart lays the items out again from the stored preferences, as a
/// real Dock does when it starts.
class SimulatedDockHost : public DockHost {
public:
    /// An accessibility element: its attributes by name; a missing one cannot be read.
    struct Node {
        std::map<std::string, Attribute> attributes;
    };
    using NodePtr = std::shared_ptr<Node>;

    static constexpr double barPadding = 8;      // from the bar's top edge to the icons
    static constexpr double barHeightExtra = 16; // the bar's height beyond one pitch

    explicit SimulatedDockHost(Clock clock);

    /// Stores `value` under `key` and lays the Dock out again, as if the Dock had been started
    /// with it.
    void given(const std::string& key, nlohmann::json value);
    /// Lays the items out from the stored preferences: Finder, the pinned applications, a
    /// separator, the other tiles, the Trash; the bar centred at the bottom of the primary
    /// screen with a pitch of 1.08 times the tile size.
    void reload();
    /// The pitch reload() lays items out with.
    double pitch() const;

    // The Dock's world; tests change it freely.
    nlohmann::json disk = nlohmann::json::object(); // the domain as stored
    bool dock = true;
    bool defaultsAvailable = true;
    bool trusted = false;
    std::optional<int> pid = 501;
    std::optional<Instant> startedAt; // absent: the kernel's record cannot be read
    bool hasGetRect = true;
    bool hasGetHides = true;
    bool autoHide = false;
    QRectF barRect; // top-left coordinates, as the private call reports it
    std::vector<QRectF> screenFrames{QRectF(0, 0, 1440, 900)};
    std::vector<RunningApplication> running;
    NodePtr app;
    NodePtr list;
    std::vector<NodePtr> items;

    // What happened.
    int restarts = 0;
    int synchronizations = 0;
    int writes = 0;
    int runningReads = 0;
    int getRectResolves = 0;
    int getHidesResolves = 0;
    std::optional<double> messagingTimeout;

    bool hasDock() override { return dock; }
    nlohmann::json preference(const std::string& key) override;
    void setPreference(const std::string& key, const nlohmann::json& value) override;
    void synchronize() override;
    std::optional<nlohmann::json> defaults() override;
    void restartDock() override;
    std::optional<int> dockProcess() override { return dock ? pid : std::nullopt; }
    std::optional<Instant> processStart(int pid) override;
    std::vector<RunningApplication> runningApplications() override;
    bool isTrusted() override { return trusted; }
    Element application(int pid) override;
    void setMessagingTimeout(const Element& element, double seconds) override;
    Attribute attribute(const Element& element, const std::string& name) override;
    GetRect resolveGetRect() override;
    GetHides resolveGetHides() override;
    std::vector<QRectF> screens() override { return screenFrames; }

private:
    Clock clock_;
    nlohmann::json pending_ = nlohmann::json::object(); // set, not yet synchronized
};

} // namespace brindle
