#pragma once

#include "platform/dock_host.h"

namespace brindle {

/// The Linux desktop has no Dock: no preferences, no process, no items, nothing to restart.
/// The strip therefore always floats above the bottom panel.
class LinuxDockHost final : public DockHost {
public:
    bool hasDock() override { return false; }
    nlohmann::json preference(const std::string& key) override;
    void setPreference(const std::string& key, const nlohmann::json& value) override;
    void synchronize() override {}
    std::optional<nlohmann::json> defaults() override { return std::nullopt; }
    void restartDock() override {}
    std::optional<int> dockProcess() override { return std::nullopt; }
    std::optional<Instant> processStart(int pid) override;
    std::vector<RunningApplication> runningApplications() override { return {}; }
    bool isTrusted() override { return false; }
    Element application(int pid) override;
    void setMessagingTimeout(const Element& element, double seconds) override;
    Attribute attribute(const Element& element, const std::string& name) override;
    GetRect resolveGetRect() override { return {}; }
    GetHides resolveGetHides() override { return {}; }
    std::vector<QRectF> screens() override { return {}; }
};

} // namespace brindle
