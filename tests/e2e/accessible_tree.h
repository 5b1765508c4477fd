#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace brindle::test {

/// The name Brindle's windows go by on the accessibility bus.
inline const QString kApp = QStringLiteral("Brindle");

/// One element of a program's user interface as screen readers see it.
struct Accessible {
    QString role;
    QString name;
    /// Its frame on screen; empty for elements that are not shown.
    QRect frame;
    bool operator==(const Accessible&) const = default;
};

/// The elements that a running program exposes to assistive technology (AT-SPI over the session
/// bus's accessibility bus): what the end-to-end tests read to learn what the views show and
/// where their buttons are, as a screen reader would.
class AccessibleTree {
public:
    AccessibleTree();

    /// Whether the accessibility bus could be reached.
    bool connected() const { return bus_.isConnected(); }

    /// Every element of the application named `application`, depth first; none while it is not
    /// registered.
    std::vector<Accessible> elements(const QString& application) const;

    /// The first shown element of `application` with `role` whose name is `name`, or starts
    /// with it when `prefix` is set.
    std::optional<Accessible> find(const QString& application, const QString& role,
                                   const QString& name, bool prefix = false) const;

private:
    QDBusConnection bus_;
};

} // namespace brindle::test
