/*
 * Gives the Linux Dock host's out-of-line members their absent answers: null preference, no start
 * time, null element, empty attribute; setters ignore their input.
 */
#include "platform/linux_dock_host.h"

namespace brindle {

nlohmann::json LinuxDockHost::preference(const std::string&) {
    return nullptr;
}

void LinuxDockHost::setPreference(const std::string&, const nlohmann::json&) {}

std::optional<Instant> LinuxDockHost::processStart(int) {
    return std::nullopt;
}

DockHost::Element LinuxDockHost::application(int) {
    return nullptr;
}

void LinuxDockHost::setMessagingTimeout(const Element&, double) {}

// A default-constructed variant holds std::monostate, which callers read as an absent attribute.
DockHost::Attribute LinuxDockHost::attribute(const Element&, const std::string&) {
    return {};
}

} // namespace brindle
