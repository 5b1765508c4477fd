/*
 * Checks the application menu, from the state it is built from to what a person sees and chooses.
 * menuEntries turns a MenuState into a tree of MenuEntry values, which the tests read by title
 * through small helpers. buildMenu turns the same entries into a QMenu whose actions call back
 * with an action name and a value, and trayMenu turns them into MenuItem values for the tray.
 * Pixel tests grab the built menu to check its colours and marks. The address dialog tests arm
 * timers before askAddress blocks in its modal loop, so the helpers that answer find the dialog
 * from inside that loop.
 */
#include "shell/app_menu.h"
#include "support/patience.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace brindle;

namespace {

// Flattens one level of entries to their titles, writing each separator as "—" so an expected list
// shows where the rules fall, e.g. {"Refresh Now", "Open Dashboard", "—", …}.
QStringList titles(const std::vector<MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << (e.kind == MenuEntry::Kind::separator ? QStringLiteral("—") : e.title);
    return out;
}

// Returns a pointer into the given vector to the first entry with this title, or nullptr; the
// pointer is good only while that vector lives.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const QString& title) {
    for (const auto& e : entries)
        if (e.title == title)
            return &e;
    return nullptr;
}

// Joins the titles of the ticked children, so a radio group with one choice ticked yields that
// title, none ticked yields an empty string, and two ticked would run together and fail any
// comparison.
QString marked(const MenuEntry& submenu) {
    QString out;
    for (const auto& e : submenu.children)
        if (e.checked)
            out += e.title;
    return out;
}

// Chooses a menu item, and lets the event loop run what it asked for.
void choose(QAction* item) {
    item->trigger();
    // The callback may be queued rather than run inside trigger, so pending events are run before
    // the test reads what it recorded.
    QCoreApplication::processEvents();
}

// A state in which every conditional item shows, 19 top-level entries in all; trayHost and gnome
// keep their defaults, which the tests below read as no tray host running and the tray named
// "Panel Tray".
MenuState everything() {
    MenuState s;
    s.hasSummary = true;
    s.providers = {"claude", "codex", "open router"};
    s.dockHorizontal = true;
    s.live = true;
    s.proxyFound = true;
    s.hasUpdater = true;
    return s;
}

} // namespace

// Three separators split the menu into commands, display choices, settings, and updates with quit.
TEST(app_menu, every_item_in_order) {
    EXPECT_EQ(
        (QStringList{"Refresh Now", "Open Dashboard", "—", "Count", "Show in the Dock", "Position",
                     "Show In", "Appearance", "Pace", "—", "Renew Sign-ins Automatically",
                     "Usage Alerts", "Look for Saved Resets", "Run the Proxy with Brindle",
                     "Open at Login", "Proxy Address…", "—", "Check for Updates…", "Quit Brindle"}),
        titles(menuEntries(everything())));
}

TEST(app_menu, conditional_items) {
    // Starts from a default state, not everything(), so six items of the full menu are absent
    // here, Count and Position among them, while the three separators stay.
    MenuState s;
    s.hasSummary = true;
    s.providers = {"codex"}; // one provider: nothing to count
    s.docked = true;         // docked: no position
    const QStringList withoutPosition{"Refresh Now",
                                      "Open Dashboard",
                                      "—",
                                      "Show In",
                                      "Appearance",
                                      "Pace",
                                      "—",
                                      "Renew Sign-ins Automatically",
                                      "Usage Alerts",
                                      "Open at Login",
                                      "Proxy Address…",
                                      "—",
                                      "Quit Brindle"};
    EXPECT_EQ(withoutPosition, titles(menuEntries(s)));
    // Only the indicator shows: no strip to place either.
    s.docked = false;
    s.stripShown = false;
    EXPECT_EQ(withoutPosition, titles(menuEntries(s)));
}

// firstWeekday counts Sunday as 1 (1 Sunday, 2 Monday, 7 Saturday), while workDays and the weekday
// values count Monday as 1, so {1, 3, 7} is Monday, Wednesday and Sunday, and "Sunday" carries 7.
TEST(app_menu, pace_offers_the_modes_then_the_weekdays_from_the_first_one) {
    struct Case {
        const char* what;
        QString mode;
        bool learning;
        int firstWeekday;
        QStringList titles;
        QStringList checked; // the mode, then the work days (Monday, Wednesday, Sunday)
        bool weekdays;       // the weekdays can be ticked
    };
    const Case cases[] = {
        {"Sunday first, every day",
         "everyDay",
         false,
         1,
         {"Every Day", "Work Days", "As I Usually Work", "—", "Sunday", "Monday", "Tuesday",
          "Wednesday", "Thursday", "Friday", "Saturday"},
         {"Every Day"},
         false},
        {"Monday first, still learning",
         "learned",
         true,
         2,
         {"Every Day", "Work Days", "As I Usually Work (learning)", "—", "Monday", "Tuesday",
          "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
         {"As I Usually Work (learning)"},
         false},
        {"Saturday first, work days",
         "workDays",
         false,
         7,
         {"Every Day", "Work Days", "As I Usually Work", "—", "Saturday", "Sunday", "Monday",
          "Tuesday", "Wednesday", "Thursday", "Friday"},
         {"Work Days", "Sunday", "Monday", "Wednesday"},
         true},
    };
    // With firstWeekday 7 the weekdays start at Saturday and wrap round to Friday; the three modes
    // and the separator come first in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuState s = everything();
        s.paceSchedule = c.mode;
        s.learning = c.learning;
        s.firstWeekday = c.firstWeekday;
        // The same work days are set in every case, yet only the workDays case expects them
        // ticked: the day ticks show only when that mode is picked.
        s.workDays = {1, 3, 7};
        // Copied out because the vector returned by menuEntries is a temporary that ends with this
        // statement.
        const MenuEntry pace = *find(menuEntries(s), "Pace");
        EXPECT_EQ(c.titles, titles(pace.children));
        QStringList checked;
        for (const MenuEntry& e : pace.children) {
            if (e.checked)
                checked.append(e.title);
        }
        EXPECT_EQ(c.checked, checked);
        for (const MenuEntry& e : pace.children) {
            // Every item that is not a weekday is enabled; a weekday is enabled only in the case
            // where weekdays can be ticked, that is in the workDays mode.
            EXPECT_EQ(e.action != "toggleWorkDay" || c.weekdays, e.enabled)
                << e.title.toStdString();
            if (e.title == "Sunday") {
                EXPECT_EQ("toggleWorkDay", e.action);
                EXPECT_EQ(7, e.value.toInt());
            }
            if (e.title == "Work Days") {
                EXPECT_EQ("pickPace", e.action);
                EXPECT_EQ("workDays", e.value.toString());
            }
        }
    }
}

// The tray choice is called "Top Bar" under GNOME and "Panel Tray" elsewhere; with no tray host,
// only Automatic and Strip stay enabled, though the current choice is still marked.
TEST(app_menu, show_in_names_the_tray_as_the_desktop_does_and_offers_it_only_where_one_runs) {
    struct Case {
        const char* what;
        bool gnome;
        bool trayHost;
        QString showIn;
        QStringList titles;
        QString marked;
        QStringList enabled;
    };
    const Case cases[] = {
        {"GNOME with its tray, automatic",
         true,
         true,
         "auto",
         {"Automatic", "Top Bar", "Strip", "Both"},
         "Automatic",
         {"Automatic", "Top Bar", "Strip", "Both"}},
        {"KDE, both",
         false,
         true,
         "both",
         {"Automatic", "Panel Tray", "Strip", "Both"},
         "Both",
         {"Automatic", "Panel Tray", "Strip", "Both"}},
        {"no tray runs",
         false,
         false,
         "strip",
         {"Automatic", "Panel Tray", "Strip", "Both"},
         "Strip",
         {"Automatic", "Strip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuState s = everything();
        s.gnome = c.gnome;
        s.trayHost = c.trayHost;
        s.showIn = c.showIn;
        // A copy, for the same reason as in the Pace test: the entries vector is a temporary.
        const MenuEntry where = *find(menuEntries(s), "Show In");
        EXPECT_EQ(c.titles, titles(where.children));
        EXPECT_EQ(c.marked, marked(where));
        QStringList enabled;
        for (const MenuEntry& e : where.children) {
            EXPECT_EQ("pickShowIn", e.action);
            if (e.enabled)
                enabled.append(e.title);
        }
        EXPECT_EQ(c.enabled, enabled);
        // The fourth choice carries the value "both" whatever the desktop calls the tray.
        EXPECT_EQ("both", where.children[3].value.toString());
    }
}

// trayMenu keeps the entries' order and nesting, gives settings a check mark, choices a radio mark
// and commands none, and each item's activate passes its action and value to the callback.
TEST(app_menu, the_tray_menu_has_radio_choices_check_marks_and_disabled_items) {
    MenuState s = everything();
    s.autoRenew = true;
    QString action;
    QVariant value;
    const auto items = trayMenu(menuEntries(s), [&](const QString& a, const QVariant& v) {
        action = a;
        value = v;
    });
    // Looks up an item by label in one level of a tray list, returning nullptr when absent; the
    // callers that do not assert first rely on the label being there.
    const auto named = [](const std::vector<MenuItem>& list, const QString& label) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const MenuItem& i) { return i.label == label; });
        return it == list.end() ? nullptr : &*it;
    };
    const MenuItem* renew = named(items, "Renew Sign-ins Automatically");
    ASSERT_TRUE(renew);
    EXPECT_EQ(MenuItem::Toggle::checkmark, renew->toggle);
    EXPECT_TRUE(renew->checked);
    EXPECT_EQ(MenuItem::Toggle::none, named(items, "Refresh Now")->toggle);
    // The separator keeps index 2, as in the entries.
    EXPECT_EQ(MenuItem::Kind::separator, items[2].kind);
    const MenuItem* where = named(items, "Show In");
    ASSERT_TRUE(where);
    EXPECT_EQ(MenuItem::Kind::submenu, where->kind);
    const MenuItem* strip = named(where->children, "Strip");
    ASSERT_TRUE(strip);
    EXPECT_EQ(MenuItem::Toggle::radio, strip->toggle);
    // everything() leaves trayHost unset, so the tray choice is present but disabled.
    EXPECT_FALSE(named(where->children, "Panel Tray")->enabled) << "no tray host in this state";
    strip->activate();
    EXPECT_EQ("pickShowIn", action);
    EXPECT_EQ("strip", value.toString());
}

// The provider ids "claude", "codex" and "open router" become the titles "Claude Code", "Codex"
// and "Open Router", after the "All Subscriptions" choice that comes first.
TEST(app_menu, count_marks_the_effective_scope) {
    MenuState s = everything();
    const auto entries = menuEntries(s);
    const MenuEntry* count = find(entries, "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ((QStringList{"All Subscriptions", "Claude Code", "Codex", "Open Router"}),
              titles(count->children));
    EXPECT_EQ("All Subscriptions", marked(*count));
    // "All Subscriptions" carries no value at all (an invalid QVariant), unlike each provider,
    // which carries its id.
    EXPECT_FALSE(count->children[0].value.isValid());
    EXPECT_EQ("codex", count->children[2].value.toString());

    // Sets the scope on the shared state by reference and rebuilds the entries, returning what
    // Count marks.
    const auto countWith = [&](const QString& scope) {
        s.scope = scope;
        const auto again = menuEntries(s);
        return marked(*find(again, "Count"));
    };
    EXPECT_EQ("Codex", countWith("codex"));
    // A saved scope that names no current provider falls back to marking "All Subscriptions".
    EXPECT_EQ("All Subscriptions", countWith("gemini")) << "saved, but no longer there";
}

TEST(app_menu, choices_and_check_marks) {
    MenuState s = everything();
    const auto before = menuEntries(s);
    // The defaults of everything() mark "Match the Desktop" and "Center".
    EXPECT_EQ("Match the Desktop", marked(*find(before, "Appearance")));
    EXPECT_EQ("Center", marked(*find(before, "Position")));
    s.look = "dark";
    // "trailing" is shown as "Right".
    s.alignment = "trailing";
    s.inDock = false;
    s.autoRenew = true;
    s.watchesResets = true;
    s.runsProxy = false;
    s.openAtLogin = true;
    const auto entries = menuEntries(s);
    EXPECT_EQ("Dark", marked(*find(entries, "Appearance")));
    EXPECT_EQ("Right", marked(*find(entries, "Position")));
    EXPECT_FALSE(find(entries, "Show in the Dock")->checked);
    EXPECT_TRUE(find(entries, "Renew Sign-ins Automatically")->checked);
    EXPECT_TRUE(find(entries, "Look for Saved Resets")->checked);
    EXPECT_FALSE(find(entries, "Run the Proxy with Brindle")->checked);
    EXPECT_TRUE(find(entries, "Open at Login")->checked);
    EXPECT_FALSE(find(entries, "Refresh Now")->checked);
}

// The built QMenu has one action per top-level entry, in the same order, so the indices below are
// 3 Count, 6 Show In, 7 Appearance and 18 Quit.
TEST(app_menu, the_built_menu_calls_back_with_the_chosen_value) {
    QString action;
    QVariant value;
    std::unique_ptr<QMenu> menu(
        buildMenu(menuEntries(everything()), [&](const QString& a, const QVariant& v) {
            action = a;
            value = v;
        }));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(19, actions.size());
    EXPECT_TRUE(actions[2]->isSeparator());
    // Commands get no shortcut and no check box.
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_FALSE(actions[0]->isCheckable());

    QMenu* count = actions[3]->menu();
    ASSERT_TRUE(count);
    EXPECT_EQ("Count", actions[3]->text());
    // Index 2 of Count is Codex, after All Subscriptions and Claude Code.
    choose(count->actions()[2]);
    EXPECT_EQ("pickScope", action);
    EXPECT_EQ("codex", value.toString());

    // No tray in this state: its choices under "Show In" are there but greyed out.
    QMenu* where = actions[6]->menu();
    ASSERT_TRUE(where);
    EXPECT_EQ("Panel Tray", where->actions()[1]->text());
    EXPECT_FALSE(where->actions()[1]->isEnabled());
    EXPECT_TRUE(where->actions()[2]->isEnabled());

    // Appearance starts on its first choice, the default; index 2 is Dark, which sends "dark".
    QMenu* look = actions[7]->menu();
    ASSERT_TRUE(look);
    EXPECT_TRUE(look->actions()[0]->isChecked());
    choose(look->actions()[2]);
    EXPECT_EQ("pickLook", action);
    EXPECT_EQ("dark", value.toString());

    choose(actions[18]);
    EXPECT_EQ("quit", action);
}

// Runs once with the setting on and once off, and both times expects the same action name, which
// the handler toggles.
TEST(app_menu, usage_alerts_is_a_toggle_that_shows_the_setting) {
    for (const bool on : {true, false}) {
        MenuState s = everything();
        s.usageAlerts = on;
        const auto entries = menuEntries(s);
        const MenuEntry* alerts = find(entries, "Usage Alerts");
        ASSERT_TRUE(alerts);
        EXPECT_EQ(on, alerts->checked);
        EXPECT_EQ("toggleUsageAlerts", alerts->action);

        QString chosen;
        std::unique_ptr<QMenu> menu(
            buildMenu(entries, [&](const QString& a, const QVariant&) { chosen = a; }));
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Usage Alerts")
                item = a;
        ASSERT_TRUE(item);
        // A toggle shows its box either way, so that off does not read as a command.
        EXPECT_TRUE(item->isCheckable());
        EXPECT_EQ(on, item->isChecked());
        choose(item);
        EXPECT_EQ("toggleUsageAlerts", chosen);
    }
}

// The menu wears the look of the strip and the bubble: in the dark look a dark surface with
// light titles, in its submenus too, whatever the widget theme's own colours.
TEST(app_menu, follows_the_look) {
    // Relative luminance from the BT.709 weights on the 0 to 255 channel scale, so black is 0 and
    // white is 255.
    const auto luminance = [](QRgb c) {
        return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
    };
    // The row of the item with this title: its background at the far right, and the one pixel
    // of its title that differs most from that.
    const auto row = [&](QMenu* m, const QString& title) -> std::pair<double, double> {
        // adjustSize lays the menu out before grab, so actionGeometry matches the grabbed image.
        m->adjustSize();
        const QImage image = m->grab().toImage();
        for (QAction* a : m->actions()) {
            if (a->text() != title)
                continue;
            const QRect r = m->actionGeometry(a);
            // The background is sampled 4 pixels inside the row's right edge, where no title is
            // drawn.
            const QRgb background = image.pixel(r.right() - 4, r.center().y());
            double farthest = luminance(background);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x < r.right() - 8; ++x) {
                    const double l = luminance(image.pixel(x, y));
                    // farthest starts at the background, so a row of one colour returns the
                    // background twice and fails the text check.
                    if (std::abs(l - luminance(background)) >
                        std::abs(farthest - luminance(background)))
                        farthest = l;
                }
            return {luminance(background), farthest};
        }
        ADD_FAILURE() << title.toStdString();
        // A title that is not found returns {0, 0} after the failure is recorded.
        return {};
    };
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<QMenu> menu(
            buildMenu(menuEntries(everything()), [](const QString&, const QVariant&) {}));
        // dress is applied to the top menu alone, and the loop then checks one row of the top menu
        // and one row of the Pace submenu.
        dress(menu.get(), dark);
        QMenu* pace = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Pace")
                pace = a->menu();
        ASSERT_TRUE(pace);
        for (const auto& [m, title] : {std::pair{menu.get(), QStringLiteral("Refresh Now")},
                                       std::pair{pace, QStringLiteral("Every Day")}}) {
            const auto [background, text] = row(m, title);
            // Dark expects a background below 64 and a title pixel above 192; light expects the
            // opposite of both.
            EXPECT_EQ(dark, background < 64) << title.toStdString() << " " << background;
            EXPECT_EQ(dark, text > 192) << title.toStdString() << " " << text;
        }
    }
}

// A setting shows its box, ticked where it is on; a choice is marked only where it is the current
// one, and commands show nothing beside their title.
TEST(app_menu, marks_settings_and_the_current_choice) {
    MenuState s = everything();
    s.autoRenew = false;
    s.watchesResets = true;
    s.alignment = QStringLiteral("trailing");
    // autoRenew off and watchesResets on give one unticked and one ticked setting to compare;
    // alignment "trailing" makes Right the current position.
    std::unique_ptr<QMenu> menu(buildMenu(menuEntries(s), [](const QString&, const QVariant&) {}));
    // The room before the titles, where a mark is drawn, of the item with this title.
    auto margin = [](QMenu* m, const QString& title) {
        // The mark's room is a 22-pixel-wide strip starting 2 pixels in from the row's left, 2
        // pixels shy of its top and bottom.
        m->adjustSize();
        const QImage image = m->grab().toImage();
        for (QAction* a : m->actions()) {
            if (a->text() != title)
                continue;
            const QRect row = m->actionGeometry(a);
            return image.copy(QRect(row.x() + 2, row.y() + 2, 22, row.height() - 4));
        }
        ADD_FAILURE() << title.toStdString();
        return QImage();
    };
    // Whether anything is drawn there: more than one colour.
    auto drawn = [](const QImage& image) {
        // Compares every pixel with the top-left one: a plain background counts as empty.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return true;
        return false;
    };
    EXPECT_FALSE(drawn(margin(menu.get(), "Refresh Now")));
    // Renew is off here, yet its margin must show something: an unticked setting still draws its
    // box.
    EXPECT_TRUE(drawn(margin(menu.get(), "Renew Sign-ins Automatically")));
    EXPECT_TRUE(drawn(margin(menu.get(), "Open at Login")));
    EXPECT_TRUE(drawn(margin(menu.get(), "Look for Saved Resets")));
    EXPECT_TRUE(drawn(margin(menu.get(), "Run the Proxy with Brindle")));
    // Off is told from on.
    EXPECT_NE(margin(menu.get(), "Renew Sign-ins Automatically"),
              margin(menu.get(), "Look for Saved Resets"));
    QMenu* position = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Position")
            position = a->menu();
    ASSERT_TRUE(position);
    // The radio choices not current draw nothing at all, unlike an unticked setting.
    EXPECT_FALSE(drawn(margin(position, "Left")));
    EXPECT_FALSE(drawn(margin(position, "Center")));
    EXPECT_TRUE(drawn(margin(position, "Right")));
}

// A provider's name comes from the proxy: the menu shows it as written, with no access key
// made of its "&" and no markup made of its tags.
TEST(app_menu, a_providers_name_is_shown_as_written) {
    MenuState s = everything();
    // The name holds an ampersand, tags and a tab; the expected tray title upper-cases the first
    // character of each word, as "open router" becomes "Open Router", which leaves "<b>lab</b>"
    // unchanged.
    s.providers = {"codex", "r&d <b>lab</b>\tx"};
    const QString title = "R&d <b>lab</b>\tX";
    std::unique_ptr<QMenu> menu(buildMenu(menuEntries(s), [](const QString&, const QVariant&) {}));
    QMenu* count = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Count")
            count = action->menu();
    ASSERT_TRUE(count);
    const QAction* lab = count->actions().value(2);
    ASSERT_TRUE(lab);
    // In the QMenu the ampersand is doubled and the tab turned into a space; with the ampersand
    // doubled, QKeySequence::mnemonic finds no access key.
    EXPECT_EQ("R&&d <b>lab</b> X", lab->text());
    EXPECT_TRUE(QKeySequence::mnemonic(lab->text()).isEmpty());

    const auto tray = trayMenu(menuEntries(s), [](const QString&, const QVariant&) {});
    const auto where = std::find_if(tray.begin(), tray.end(),
                                    [](const MenuItem& i) { return i.label == "Count"; });
    ASSERT_NE(tray.end(), where);
    // The tray keeps the tab and the single ampersand in its label.
    EXPECT_EQ(title, where->children.at(2).label);
    // The tray item's key joins the action and the raw provider id with "=".
    EXPECT_EQ("pickScope=r&d <b>lab</b>\tx", where->children.at(2).key);
}

// Run from a folder others can change, "Open at Login" says why it cannot be turned on; an
// entry made from a safer place can still be turned off.
TEST(app_menu, open_at_login_says_why_it_is_not_offered) {
    // The refusal reason as menuEntries receives it; the tip is expected to add the closing full
    // stop.
    const QString why = "/tmp/b can be changed by other users, so Brindle does not start from "
                        "there at login";
    struct Case {
        QString refusal;
        bool on;
        bool enabled;
        QString tip;
    };
    // No refusal: enabled, no tip. A refusal while off: disabled, with the tip. A refusal while
    // on: still enabled, with the tip, so it can be turned off.
    const Case cases[] = {
        {{}, false, true, {}},
        {why, false, false, why + "."},
        {why, true, true, why + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString() + (c.on ? " (on)" : ""));
        MenuState s = everything();
        s.loginRefusal = c.refusal;
        s.openAtLogin = c.on;
        const auto entries = menuEntries(s);
        const MenuEntry* login = find(entries, "Open at Login");
        ASSERT_TRUE(login);
        EXPECT_EQ(c.enabled, login->enabled);
        EXPECT_EQ(c.tip, login->tip);
        std::unique_ptr<QMenu> menu(buildMenu(entries, [](const QString&, const QVariant&) {}));
        // A QMenu shows action tool tips only with this set.
        EXPECT_TRUE(menu->toolTipsVisible());
        for (const QAction* action : menu->actions()) {
            if (action->text() == "Open at Login") {
                EXPECT_EQ(c.enabled, action->isEnabled());
                // With no tip set, QAction::toolTip falls back to the action's text.
                EXPECT_EQ(c.tip.isEmpty() ? action->text() : c.tip, action->toolTip());
            }
        }
    }
}

// The headline differs by direction; the informative text names the system's reason and the
// autostart file.
TEST(app_menu, the_open_at_login_alert_gives_the_systems_reason) {
    for (const bool on : {true, false}) {
        std::unique_ptr<QMessageBox> alert(loginFailure(on, QStringLiteral("Not a directory")));
        EXPECT_EQ(on ? "Brindle could not be set to open at login."
                     : "Brindle could not be kept from opening at login.",
                  alert->text());
        EXPECT_TRUE(alert->informativeText().contains("Not a directory"));
        EXPECT_TRUE(alert->informativeText().contains("autostart/brindle.desktop"));
        // Each label showing either text must be plain text, so a reason holding markup is shown
        // as written.
        for (const QLabel* label : alert->findChildren<QLabel*>()) {
            if (label->text() == alert->text() || label->text() == alert->informativeText()) {
                EXPECT_EQ(Qt::PlainText, label->textFormat()) << label->text().toStdString();
            }
        }
        // It comes to the front.
        EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

// An item whose work opens an alert, chosen with the keyboard as a person does. The alert runs
// its own event loop, in which the closed menu goes as the strip lets it (deleted later): the
// menu must not be left to finish its activation in freed memory (it crashed once). Under
// valgrind or AddressSanitizer the old order shows as a write to freed memory.
TEST(app_menu, an_alert_opened_from_an_item_runs_once_the_menu_has_finished) {
    bool alerted = false;
    auto* menu = buildMenu(menuEntries(everything()), [&](const QString& action, const QVariant&) {
        if (action != "toggleLogin")
            return;
        std::unique_ptr<QMessageBox> alert(loginFailure(true, QStringLiteral("Not a directory")));
        // A zero timer set before exec closes the alert from inside its own loop, so exec returns
        // without a person.
        QTimer::singleShot(0, alert.get(), [&] { alert->done(QMessageBox::Ok); });
        alert->exec();
        alerted = true;
    });
    QPointer<QMenu> alive(menu);
    // Deletes the menu once it hides, as the strip does with its menus.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup({100, 100});
    QAction* login = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Open at Login")
            login = a;
    ASSERT_TRUE(login);
    // Makes "Open at Login" the active action, so Return chooses it.
    menu->setActiveAction(login);

    // From inside the application's event loop, where the click arrives.
    QEventLoop loop;
    bool aliveAfterClick = false;
    QTimer::singleShot(0, &loop, [&] {
        QTest::keyClick(menu, Qt::Key_Return);
        // Read as soon as keyClick returns; the failure message below says what a deleted menu at
        // this point stands for.
        aliveAfterClick = !alive.isNull();
        // Quitting through another zero timer lets the loop turn again before exec returns.
        QTimer::singleShot(0, &loop, [&] { loop.quit(); });
    });
    loop.exec();
    EXPECT_TRUE(aliveAfterClick) << "the alert ran inside the menu's own key handling";
    // Afterwards the alert has run and the menu is gone; QPointer becomes null once the menu is
    // deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alerted && !alive; }, test::patience));
}

namespace {

// Answers the modal dialog once it shows: checks it, fills the fields, presses a button. When
// no dialog comes up within the tests' patience, or it has no such button, the test fails and
// every dialog is dismissed, so the modal loop returns instead of holding the test.
void answer(const QString& button, const QString& address, const QString& key,
            std::function<void(QDialog*)> check = {},
            QDeadlineTimer deadline = QDeadlineTimer(test::patience), int delay = 0) {
    // When no dialog is up yet, the call re-arms itself every 10 milliseconds with the same
    // deadline, so the whole wait shares one budget counted from the first call.
    QTimer::singleShot(delay, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A question over the dialog is answered elsewhere (answerQuestions).
        if (!dialog || qobject_cast<QMessageBox*>(dialog)) {
            if (!deadline.hasExpired())
                return answer(button, address, key, check, deadline, 10);
            ADD_FAILURE() << "no modal dialog came up";
            for (auto* widget : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QDialog*>(widget))
                    other->reject();
            return;
        }
        if (check)
            check(dialog);
        // The fields are found by their object names "address" and "key"; a missing one is
        // reported, and the rest still runs.
        if (auto* field = dialog->findChild<QLineEdit*>("address"))
            field->setText(address);
        else
            ADD_FAILURE() << "the dialog has no address field";
        if (auto* field = dialog->findChild<QLineEdit*>("key"))
            field->setText(key);
        else
            ADD_FAILURE() << "the dialog has no key field";
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == button) {
                b->click();
                return;
            }
        ADD_FAILURE() << "the dialog has no button " << button.toStdString();
        // Rejecting lets askAddress return, so a missing button fails the test rather than leaving
        // it hanging.
        dialog->reject();
    });
}

} // namespace

TEST(address_dialog, fields_placeholders_and_save) {
    // Armed before askAddress, which blocks in the dialog's modal loop; the timer fires inside
    // that loop.
    answer("Save", "http://127.0.0.1:9000", "", [](QDialog* dialog) {
        auto* address = dialog->findChild<QLineEdit*>("address");
        auto* key = dialog->findChild<QLineEdit*>("key");
        // The placeholder shows a default address, while the field holds the address passed in.
        EXPECT_EQ("http://127.0.0.1:8317", address->placeholderText());
        EXPECT_EQ("http://127.0.0.1:1234", address->text());
        EXPECT_EQ("Management key (only if the proxy has one)", key->placeholderText());
        // The key is hidden as typed, and the field starts with the key passed in.
        EXPECT_EQ(QLineEdit::Password, key->echoMode());
        EXPECT_EQ("secret", key->text());
        EXPECT_EQ(address, dialog->focusWidget());
        // Of all the buttons, only Save is the default.
        for (auto* b : dialog->findChildren<QPushButton*>())
            EXPECT_EQ(b->text() == "Save", b->isDefault()) << b->text().toStdString();
    });
    const auto saved = askAddress("http://127.0.0.1:1234", "secret");
    ASSERT_TRUE(saved);
    EXPECT_EQ("http://127.0.0.1:9000", saved->address);
    // The key emptied in the dialog comes back empty, rather than as the old key.
    EXPECT_EQ("", saved->key) << "an emptied key is saved empty";
}

TEST(address_dialog, cancel_changes_nothing) {
    answer("Cancel", "elsewhere", "other");
    // Cancel makes askAddress return nothing, whatever was typed.
    EXPECT_FALSE(askAddress("http://127.0.0.1:1234", "secret"));
}

namespace {

// Presses `button` on each question that comes up over the address dialog while `*watching`
// holds, counting them in `*asked`; `after` runs once a question has been answered.
void answerQuestions(const QString& button, std::shared_ptr<int> asked,
                     std::shared_ptr<bool> watching, std::function<void()> after = {}) {
    // Polls every 10 milliseconds until *watching is cleared; the count and the flag are shared
    // pointers because a pending timer still reads them after the test body has moved on.
    QTimer::singleShot(10, [=] {
        if (!*watching)
            return;
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++*asked;
            // The question names the address and gives Cancel as its default, so pressing Return
            // declines.
            EXPECT_EQ("Send the management key unencrypted?", question->text());
            EXPECT_TRUE(question->informativeText().startsWith("http://192.168.1.5:8317 is not "
                                                               "on this computer"))
                << question->informativeText().toStdString();
            EXPECT_EQ("Cancel", question->defaultButton()->text());
            for (auto* b : question->buttons())
                if (b->text() == button) {
                    b->click();
                    if (after)
                        QTimer::singleShot(0, after);
                    // Re-armed without `after`, so `after` runs for the first answered question
                    // alone.
                    return answerQuestions(button, asked, watching);
                }
            ADD_FAILURE() << "the question has no button " << button.toStdString();
            question->reject();
        }
        // Nothing modal, or a modal widget that is not a message box: poll again, keeping `after`.
        answerQuestions(button, asked, watching, after);
    });
}

} // namespace

// The question comes when a non-empty key would go over plain http to a host that is not this
// computer, unless that same address and key were saved before; a new key for a saved address asks
// again.
TEST(address_dialog, asks_before_a_key_would_cross_the_network_unencrypted) {
    struct Case {
        const char* what;
        QString address; // saved before
        QString key;
        QString newAddress; // entered
        QString newKey;
        bool asks;
    };
    const QString local = "http://127.0.0.1:8317";
    const QString remote = "http://192.168.1.5:8317";
    const Case cases[] = {
        {"a key to an http address elsewhere", local, "secret", remote, "secret", true},
        {"a key to one typed with blanks around", local, "", " " + remote + " ", "secret", true},
        {"no key to send", local, "", remote, "", false},
        {"https", local, "secret", "https://proxy.example.com", "secret", false},
        {"this computer by name", local, "secret", "http://localhost:9000", "secret", false},
        {"this computer over IPv6", local, "secret", "http://[::1]:9000", "secret", false},
        {"what was answered for before", remote, "secret", remote, "secret", false},
        {"a new key to it", remote, "secret", remote, "other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto asked = std::make_shared<int>(0);
        auto watching = std::make_shared<bool>(true);
        answerQuestions("Save Anyway", asked, watching);
        answer("Save", c.newAddress, c.newKey);
        const auto saved = askAddress(c.address, c.key);
        *watching = false;
        EXPECT_EQ(c.asks ? 1 : 0, *asked);
        ASSERT_TRUE(saved);
        EXPECT_EQ(c.newAddress, saved->address);
        EXPECT_EQ(c.newKey, saved->key);
    }
}

// Declining the question returns to the dialog with the typed address kept; only then is a second
// answer armed, which checks the field and cancels.
TEST(address_dialog, declining_the_question_goes_back_to_the_address) {
    auto asked = std::make_shared<int>(0);
    auto watching = std::make_shared<bool>(true);
    bool kept = false;
    answerQuestions("Cancel", asked, watching, [&] {
        answer("Cancel", "", "", [&](QDialog* dialog) {
            kept = dialog->findChild<QLineEdit*>("address")->text() == "http://192.168.1.5:8317";
        });
    });
    // Save is pressed first; the remote address with a key brings the question, which
    // answerQuestions declines.
    answer("Save", "http://192.168.1.5:8317", "secret");
    // The dialog ends in Cancel, so askAddress returns nothing.
    EXPECT_FALSE(askAddress("http://127.0.0.1:8317", "secret"));
    *watching = false;
    EXPECT_EQ(1, *asked);
    EXPECT_TRUE(kept) << "the address typed is still there to change";
}

TEST(address_dialog, which_addresses_carry_the_key_in_the_clear) {
    const std::pair<const char*, bool> cases[] = {
        {"http://192.168.1.5:8317", true},
        {"http://proxy.example.com", true},
        {"HTTP://Proxy.Example.com:8317/base", true},
        {"  http://10.0.0.2:8317\n", true},
        {"https://proxy.example.com", false},
        {"http://127.0.0.1:8317", false},
        {"http://127.0.1.1:8317", false},
        {"http://localhost:8317", false},
        {"http://[::1]:8317", false},
        {"http://0.0.0.0:8317", false},
        {"localhost 8317", false},
        {"ftp://proxy.example.com", false},
    };
    for (const auto& [address, clear] : cases)
        EXPECT_EQ(clear, keyTravelsInTheClear(address)) << address;
}

TEST(app_menu, open_dashboard_opens_web_addresses_only) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8317", "http://127.0.0.1:8317"},
        {" https://proxy.example.com/ui \n", "https://proxy.example.com/ui"},
        {"HTTP://LOCALHOST:8317", "http://localhost:8317"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://server/share", nullptr},
        {"x-scheme-handler://run", nullptr},
        {"mailto:someone@example.com", nullptr},
        {"127.0.0.1:8317", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const auto& [address, opened] : cases) {
        const auto url = dashboardAddress(address);
        // Both sides are compared as optional QUrl values.
        EXPECT_EQ(opened ? std::optional<QUrl>(QUrl(opened)) : std::nullopt, url) << address;
    }
}

// Forms holds two flags, the tray first, then the strip. On "auto" a tray host with nothing along
// the bottom gives the tray alone, and a floor or no tray gives the strip; "tray" with no host
// running shows both, the strip standing in.
TEST(app_menu, show_in_decides_which_faces_show) {
    struct Case {
        const char* what;
        const char* showIn;
        bool trayHost;
        bool floor;
        Forms forms;
    };
    const Case cases[] = {
        {"Ubuntu's layout: a tray, nothing along the bottom", "auto", true, false, {true, false}},
        {"GNOME with a fixed bottom dock", "auto", true, true, {false, true}},
        {"KDE or XFCE with a bottom panel", "auto", true, true, {false, true}},
        {"no tray at all", "auto", false, false, {false, true}},
        {"the tray chosen", "tray", true, true, {true, false}},
        {"the tray chosen, none runs: the strip stands in", "tray", false, true, {true, true}},
        {"the strip chosen", "strip", true, false, {false, true}},
        {"both", "both", true, false, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.forms, forms(c.showIn, c.trayHost, c.floor));
    }
}
