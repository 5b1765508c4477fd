#pragma once

#include "platform/dbus_menu.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QMenu;
class QMessageBox;
class QWidget;

namespace brindle {

/// What the strip's context menu depends on, gathered afresh for every right-click.
struct MenuState {
    bool hasSummary = false;
    std::vector<QString> providers; // the summary's providers
    std::optional<QString> scope;   // the store's saved scope
    bool dockHorizontal = false;
    bool inDock = true;
    bool docked = false;
    bool stripShown = true; // the strip shows, not the indicator alone
    QString alignment = QStringLiteral("center");
    QString look = QStringLiteral("auto");
    QString paceSchedule = QStringLiteral("everyDay");
    std::set<int> workDays{1, 2, 3, 4, 5}; // ISO weekdays
    bool learning = false;                 // too little history for "learned" yet
    int firstWeekday = 1;                  // the locale's, 1 = Sunday … 7 = Saturday
    bool autoRenew = false;
    bool usageAlerts = true;
    bool live = false;
    bool watchesResets = false;
    bool proxyFound = false;
    bool runsProxy = true;
    bool openAtLogin = false;
    /// Why Brindle, where it runs from, is not started at login (`LoginItem::refusal`); empty
    /// when nothing stands in the way.
    QString loginRefusal;
    bool hasUpdater = false;
    QString showIn = QStringLiteral("auto");
    bool trayHost = false; // a panel's tray runs that can show the indicator
    bool gnome = false;    // the desktop is GNOME, whose panel is the top bar
};

/// One line of the menu: an item (with an action name and, in submenus, the chosen value), a
/// separator, or a submenu.
struct MenuEntry {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    QString title;
    QString action; // "refresh", "pickScope", … (empty for separators and submenus)
    QVariant value; // the represented value; invalid for "All Subscriptions"
    bool checked = false;
    bool enabled = true;
    QString tip; // shown as the item's tooltip where the menu has tooltips
    std::vector<MenuEntry> children;
    bool operator==(const MenuEntry&) const = default;
};

/// Which of Brindle's two faces show.
struct Forms {
    bool tray = false;
    bool strip = true;
    bool operator==(const Forms&) const = default;
};

/// The faces for the "Show In" choice `showIn` ("auto", "tray", "strip", "both"), whether a
/// panel's tray runs (`trayHost`) and whether a panel or dock stands along the bottom for the
/// strip to stand above (`floor`). Automatic puts Brindle in the tray where one runs and the
/// strip would stand alone at the screen's edge, and shows the strip otherwise. Without a tray
/// the strip always shows, whatever was chosen, so that Brindle never vanishes; the indicator
/// stays ready for a tray that comes.
Forms forms(const QString& showIn, bool trayHost, bool floor);

/// The menu's entries, top to bottom, for the given state.
std::vector<MenuEntry> menuEntries(const MenuState& state);

/// The entries as the panel's tray draws them: choices of a submenu as radio items, settings
/// turned on and off as check items; choosing an item calls `act(action, value)`.
std::vector<MenuItem>
trayMenu(const std::vector<MenuEntry>& entries,
         const std::function<void(const QString& action, const QVariant& value)>& act);

/// A QMenu of the entries, without shortcuts; choosing an item calls `act(action, value)` from
/// the event loop, once the menu has closed.
QMenu* buildMenu(const std::vector<MenuEntry>& entries,
                 const std::function<void(const QString& action, const QVariant& value)>& act,
                 QWidget* parent = nullptr);

/// Gives the menu and its submenus the colours of the light or the dark look, as the strip and
/// the bubble wear it, whatever the desktop's widget theme says.
void dress(QMenu* menu, bool dark);

/// The alert for "Open at Login" when the autostart entry could not be written (`on`) or
/// removed: what failed, and the system's own reason, `error`.
QMessageBox* loginFailure(bool on, const QString& error, QWidget* parent = nullptr);

/// What "Open Dashboard" opens for the proxy address `baseURL`: a web address (http or https)
/// with a host, nothing otherwise, so that no file, script or other program's scheme reaches the
/// desktop's opener.
std::optional<QUrl> dashboardAddress(const QString& baseURL);

/// Whether requests to `address` would carry the management key across the network in the
/// clear: plain http to a host that is not this machine.
bool keyTravelsInTheClear(const QString& address);

/// The question before such an address is saved with a key: "Save Anyway" or "Cancel".
QMessageBox* cleartextWarning(const QString& address, QWidget* parent = nullptr);

/// The "Proxy address" dialog: the address and the masked key, "Save" as the default button.
/// Returns the two texts on "Save", nothing on "Cancel". Saving a key with an address it would
/// reach unencrypted asks first (`cleartextWarning`), unless neither has changed.
struct AddressAnswer {
    QString address;
    QString key;
};
std::optional<AddressAnswer> askAddress(const QString& address, const QString& key,
                                        QWidget* parent = nullptr);

} // namespace brindle
