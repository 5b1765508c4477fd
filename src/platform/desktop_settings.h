#pragma once

#include <QString>
#include <QVariant>

namespace brindle {

/// The desktop's own preferences (colour scheme, animations, desktop picture), read by group and
/// key as the desktop portal names them, e.g. ("org.freedesktop.appearance", "color-scheme").
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    /// The value, or an invalid QVariant when the desktop has none (or cannot be asked).
    virtual QVariant read(const QString& group, const QString& key) const = 0;
};

/// org.freedesktop.portal.Settings on the session bus. Each read is one blocking call with a
/// short timeout, so a missing or hung portal costs at most that and reads as no value.
class PortalSettings final : public DesktopSettings {
public:
    static constexpr int timeoutMs = 500;
    QVariant read(const QString& group, const QString& key) const override;
};

} // namespace brindle
