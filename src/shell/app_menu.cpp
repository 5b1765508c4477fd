#include "shell/app_menu.h"

#include "platform/login_item.h"
#include "proxy/listener_check.h"
#include "state/notifier.h"
#include "state/settings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace brindle {

namespace {

MenuEntry item(QString title, QString action, bool checked = false, QVariant value = {}) {
    MenuEntry e;
    e.title = std::move(title);
    e.action = std::move(action);
    e.checked = checked;
    e.value = std::move(value);
    return e;
}

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

MenuEntry submenu(QString title, std::vector<MenuEntry> children) {
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.title = std::move(title);
    e.children = std::move(children);
    return e;
}

// Items of a submenu that picks one of a few values: exactly one carries the check mark.
std::vector<MenuEntry> choices(const QString& action,
                               std::initializer_list<std::pair<const char*, const char*>> options,
                               const QString& current) {
    std::vector<MenuEntry> out;
    for (const auto& [title, value] : options)
        out.push_back(item(QString::fromUtf8(title), action, current == QLatin1String(value),
                           QString::fromLatin1(value)));
    return out;
}

// The modes of the pace, then the weekdays of "Work Days" from the locale's first weekday.
std::vector<MenuEntry> paceEntries(const MenuState& s) {
    std::vector<MenuEntry> out = choices(
        QStringLiteral("pickPace"),
        {{"Every Day", "everyDay"}, {"Work Days", "workDays"}, {"As I Usually Work", "learned"}},
        s.paceSchedule);
    if (s.learning)
        out.back().title = QStringLiteral("As I Usually Work (learning)");
    out.push_back(separator());
    static constexpr const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // The weekdays matter under "Work Days" only: under the other modes ticks would read as if
    // they counted, so they are shown greyed and without them.
    const bool workDays = s.paceSchedule == QLatin1String("workDays");
    for (int i = 0; i < 7; ++i) {
        const int weekday = (s.firstWeekday - 1 + i) % 7; // 0 = Sunday
        const int iso = weekday == 0 ? 7 : weekday;
        out.push_back(item(QString::fromLatin1(names[weekday]), QStringLiteral("toggleWorkDay"),
                           workDays && s.workDays.contains(iso), iso));
        out.back().enabled = workDays;
    }
    return out;
}

} // namespace

Forms forms(const QString& showIn, bool trayHost, bool floor) {
    if (showIn == QLatin1String("tray"))
        return {true, !trayHost};
    if (showIn == QLatin1String("strip"))
        return {false, true};
    if (showIn == QLatin1String("both"))
        return {true, true};
    const bool tray = trayHost && !floor;
    return {tray, !tray};
}

std::vector<MenuEntry> menuEntries(const MenuState& s) {
    std::vector<MenuEntry> menu;
    menu.push_back(item(QStringLiteral("Refresh Now"), QStringLiteral("refresh")));
    menu.push_back(item(QStringLiteral("Open Dashboard"), QStringLiteral("openDashboard")));
    menu.push_back(separator());

    if (s.hasSummary && s.providers.size() >= 2) {
        const bool known = s.scope && std::find(s.providers.begin(), s.providers.end(), *s.scope) !=
                                          s.providers.end();
        std::vector<MenuEntry> scopes{
            item(QStringLiteral("All Subscriptions"), QStringLiteral("pickScope"), !known)};
        for (const QString& provider : s.providers)
            scopes.push_back(item(Notifier::providerName(provider), QStringLiteral("pickScope"),
                                  known && *s.scope == provider, provider));
        menu.push_back(submenu(QStringLiteral("Count"), std::move(scopes)));
    }
    if (s.dockHorizontal)
        menu.push_back(
            item(QStringLiteral("Show in the Dock"), QStringLiteral("toggleInDock"), s.inDock));
    // Where the strip stands along the screen's edge; nothing to place while only the
    // indicator shows.
    if (!s.docked && s.stripShown)
        menu.push_back(
            submenu(QStringLiteral("Position"),
                    choices(QStringLiteral("pickAlignment"),
                            {{"Left", "leading"}, {"Center", "center"}, {"Right", "trailing"}},
                            s.alignment)));
    {
        // GNOME calls its panel the top bar; elsewhere the tray is in a panel of some name.
        auto where = choices(QStringLiteral("pickShowIn"),
                             {{"Automatic", "auto"},
                              {s.gnome ? "Top Bar" : "Panel Tray", "tray"},
                              {"Strip", "strip"},
                              {"Both", "both"}},
                             s.showIn);
        // Without a tray to show it, the indicator cannot be chosen: Brindle would vanish.
        where[1].enabled = s.trayHost;
        where[3].enabled = s.trayHost;
        menu.push_back(submenu(QStringLiteral("Show In"), std::move(where)));
    }
    menu.push_back(submenu(
        QStringLiteral("Appearance"),
        choices(QStringLiteral("pickLook"),
                {{"Match the Desktop", "auto"}, {"Light", "light"}, {"Dark", "dark"}}, s.look)));
    menu.push_back(submenu(QStringLiteral("Pace"), paceEntries(s)));
    menu.push_back(separator());

    menu.push_back(item(QStringLiteral("Renew Sign-ins Automatically"),
                        QStringLiteral("toggleAutoRenew"), s.autoRenew));
    menu.push_back(
        item(QStringLiteral("Usage Alerts"), QStringLiteral("toggleUsageAlerts"), s.usageAlerts));
    if (s.live)
        menu.push_back(item(QStringLiteral("Look for Saved Resets"), QStringLiteral("toggleResets"),
                            s.watchesResets));
    if (s.proxyFound)
        menu.push_back(item(QStringLiteral("Run the Proxy with Brindle"),
                            QStringLiteral("toggleRunsProxy"), s.runsProxy));
    menu.push_back(
        item(QStringLiteral("Open at Login"), QStringLiteral("toggleLogin"), s.openAtLogin));
    if (!s.loginRefusal.isEmpty()) {
        // It can be turned off (an entry from a safer place may be there), not on.
        menu.back().enabled = s.openAtLogin;
        menu.back().tip = s.loginRefusal + u'.';
    }
    menu.push_back(item(QString::fromUtf8("Proxy Address…"), QStringLiteral("editAddress")));
    menu.push_back(separator());

    if (s.hasUpdater)
        menu.push_back(
            item(QString::fromUtf8("Check for Updates…"), QStringLiteral("checkForUpdates")));
    menu.push_back(item(QStringLiteral("Quit Brindle"), QStringLiteral("quit")));
    return menu;
}

namespace {

// A QMenu reads "&" as the mark of an access key and a tab as the start of a shortcut's text; a
// title may be a provider's name as the proxy gives it, shown as written.
QString literal(const QString& title) {
    return QString(title).replace(u'&', QStringLiteral("&&")).replace(u'\t', u' ');
}

void fill(QMenu* menu, const std::vector<MenuEntry>& entries,
          const std::function<void(const QString&, const QVariant&)>& act) {
    // Only items given a tip show one.
    menu->setToolTipsVisible(true);
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu:
            fill(menu->addMenu(literal(e.title)), e.children, act);
            break;
        case MenuEntry::Kind::item: {
            QAction* action = menu->addAction(literal(e.title));
            // A setting that is on or off shows its box either way, so that one that is off
            // does not read as a command; a choice shows the check mark where it is the current
            // one, and commands are plain (the menu is made afresh for every right-click, so an
            // item never needs to turn on in place).
            action->setCheckable(e.checked || e.action.startsWith(QLatin1String("toggle")));
            action->setChecked(e.checked);
            action->setShortcut({});
            action->setEnabled(e.enabled);
            if (!e.tip.isEmpty())
                action->setToolTip(e.tip);
            // The item's work waits until the menu has finished with the click: an alert or a
            // dialog that it opens runs its own event loop, in which the closed menu is deleted
            // while its activation is still on the stack below.
            QObject::connect(
                action, &QAction::triggered, menu, [act, name = e.action, value = e.value] {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [act, name, value] { act(name, value); },
                        Qt::QueuedConnection);
                });
            break;
        }
        }
    }
}

} // namespace

std::vector<MenuItem> trayMenu(const std::vector<MenuEntry>& entries,
                               const std::function<void(const QString&, const QVariant&)>& act) {
    std::vector<MenuItem> out;
    for (const MenuEntry& e : entries) {
        MenuItem item;
        item.label = e.title;
        item.enabled = e.enabled;
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            item.kind = MenuItem::Kind::separator;
            break;
        case MenuEntry::Kind::submenu:
            item.kind = MenuItem::Kind::submenu;
            item.children = trayMenu(e.children, act);
            break;
        case MenuEntry::Kind::item:
            if (e.action.startsWith(QLatin1String("pick")))
                item.toggle = MenuItem::Toggle::radio;
            else if (e.action.startsWith(QLatin1String("toggle")))
                item.toggle = MenuItem::Toggle::checkmark;
            item.checked = e.checked;
            // The item's number on the bus follows what it does, whatever its label says.
            item.key = e.value.isValid() ? e.action + u'=' + e.value.toString() : e.action;
            item.activate = [act, name = e.action, value = e.value] { act(name, value); };
            break;
        }
        out.push_back(std::move(item));
    }
    return out;
}

QMenu* buildMenu(const std::vector<MenuEntry>& entries,
                 const std::function<void(const QString&, const QVariant&)>& act, QWidget* parent) {
    auto* menu = new QMenu(parent);
    fill(menu, entries, act);
    return menu;
}

void dress(QMenu* menu, bool dark) {
    // The bubble's surface and ink; disabled items in the grey of its quiet texts, the chosen
    // row in its accent.
    const QColor surface = dark ? QColor(36, 36, 38) : QColor(247, 247, 250);
    const QColor ink = dark ? Qt::white : Qt::black;
    const QColor quiet = dark ? QColor(142, 142, 147) : QColor(118, 118, 122);
    const QColor accent = dark ? QColor(10, 132, 255) : QColor(0, 100, 214);
    QPalette palette(surface);
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button,
                            QPalette::AlternateBase, QPalette::ToolTipBase})
        palette.setColor(role, surface);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::ToolTipText, QPalette::BrightText})
        palette.setColor(role, ink);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, quiet);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, dark ? surface.lighter(160) : Qt::white);
    palette.setColor(QPalette::Midlight, dark ? surface.lighter(130) : surface.darker(105));
    palette.setColor(QPalette::Mid, dark ? surface.lighter(180) : surface.darker(130));
    palette.setColor(QPalette::Dark, dark ? surface.lighter(220) : surface.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    // A submenu is a window of its own, to which a palette does not pass down by itself.
    menu->setPalette(palette);
    for (QMenu* submenu : menu->findChildren<QMenu*>())
        submenu->setPalette(palette);
}

QMessageBox* loginFailure(bool on, const QString& error, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Brindle"));
    alert->setText(on ? QStringLiteral("Brindle could not be set to open at login.")
                      : QStringLiteral("Brindle could not be kept from opening at login."));
    alert->setInformativeText(QStringLiteral("%1: %2.").arg(LoginItem::file(), error));
    // The path and the system's words, as they are: no markup. The informative text's label
    // does not follow the box's own text format.
    alert->setTextFormat(Qt::PlainText);
    for (QLabel* label : alert->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    alert->setStandardButtons(QMessageBox::Ok);
    // It answers a menu click: it comes to the front, above the strip and whatever is active.
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    return alert;
}

std::optional<QUrl> dashboardAddress(const QString& baseURL) {
    const QUrl url(baseURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

bool keyTravelsInTheClear(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty() &&
           !ListenerCheck::isLocal(url);
}

QMessageBox* cleartextWarning(const QString& address, QWidget* parent) {
    auto* question = new QMessageBox(parent);
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(QStringLiteral("Brindle"));
    question->setText(QStringLiteral("Send the management key unencrypted?"));
    question->setInformativeText(
        QStringLiteral("%1 is not on this computer, and plain http carries the key across the "
                       "network unencrypted: anyone on the way can read it and use the proxy "
                       "with it. An https address, or an SSH tunnel to a port of this "
                       "computer, keeps it private.")
            .arg(address.trimmed()));
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    question->addButton(QStringLiteral("Save Anyway"), QMessageBox::AcceptRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    return question;
}

std::optional<AddressAnswer> askAddress(const QString& address, const QString& key,
                                        QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Proxy address"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(QStringLiteral("Proxy address"), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(new QLabel(QStringLiteral("Where Ferrylane serves its dashboard."), &dialog));

    auto* fields = new QVBoxLayout;
    fields->setSpacing(8);
    auto* addressField = new QLineEdit(address, &dialog);
    addressField->setObjectName(QStringLiteral("address"));
    addressField->setPlaceholderText(QString::fromLatin1(Settings::builtInAddress));
    addressField->setFixedWidth(320);
    auto* keyField = new QLineEdit(key, &dialog);
    keyField->setObjectName(QStringLiteral("key"));
    keyField->setEchoMode(QLineEdit::Password);
    keyField->setPlaceholderText(QStringLiteral("Management key (only if the proxy has one)"));
    keyField->setFixedWidth(320);
    fields->addWidget(addressField);
    fields->addWidget(keyField);
    layout->addLayout(fields);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString newAddress = addressField->text();
        const QString newKey = keyField->text();
        // Asked once: what was saved before, the person has already answered for.
        const bool changed = newAddress.trimmed() != address.trimmed() || newKey != key;
        if (changed && !newKey.isEmpty() && keyTravelsInTheClear(newAddress)) {
            std::unique_ptr<QMessageBox> question(cleartextWarning(newAddress, &dialog));
            question->exec();
            if (question->buttonRole(question->clickedButton()) != QMessageBox::AcceptRole)
                return; // back to the address, to change it
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    addressField->setFocus();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return AddressAnswer{addressField->text(), keyField->text()};
}

} // namespace brindle
