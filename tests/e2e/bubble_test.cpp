#include "accessible_tree.h"
#include "desktop_session.h"

#include <QRegularExpression>
#include <algorithm>

// The bubble of the real program, opened and used with the pointer and the keyboard; what it
// shows is read as a screen reader reads it.

namespace brindle::test {
namespace {

const QString kButton = QStringLiteral("push button");
const QString kLabel = QStringLiteral("label");

class BubbleOnScreen : public DesktopSession {
protected:
    // Every test reads the bubble through the accessibility bus: without it, each would wait out
    // its time limits instead of saying why.
    void SetUp() override {
        DesktopSession::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(tree.connected()) << "no accessibility bus";
    }

    // Clicks the strip and waits for the bubble's content; the frame of the strip as drawn.
    std::optional<QRect> open() {
        if (!stripWindow())
            return std::nullopt;
        std::optional<Accessible> strip;
        if (!waitUntil([&] {
                strip = stripButton();
                return strip.has_value();
            }))
            return std::nullopt;
        if (!waitForStripAt(strip->frame.center()))
            return std::nullopt;
        click(strip->frame.center());
        if (!waitUntil(
                [&] { return windows().size() == 2 && shown(QStringLiteral("Add an account")); }))
            return std::nullopt;
        // Where the strip stands now that it has settled.
        strip = stripButton();
        return strip ? std::optional(strip->frame) : std::nullopt;
    }

    // The strip's own element: the button that speaks the day's pace.
    std::optional<Accessible> stripButton() const {
        return tree.find(kApp, kButton, QStringLiteral("Daily pace"), true);
    }

    std::optional<Accessible> shown(const QString& name, const QString& role = kButton) const {
        return tree.find(kApp, role, name);
    }

    // The saved resets the accounts column's tally counts, or -1 without any.
    int resetsInTally() const {
        static const QRegularExpression count(QStringLiteral("(\\d+) resets? saved"));
        for (const Accessible& element : tree.elements(kApp)) {
            const auto match = count.match(element.name);
            if (element.role == kLabel && match.hasMatch())
                return match.captured(1).toInt();
        }
        return -1;
    }

    AccessibleTree tree;
};

TEST_F(BubbleOnScreen, a_click_on_the_strip_opens_it_above_and_escape_closes_it) {
    start();
    ASSERT_TRUE(open());
    // Its content stands above the strip, the bubble's middle over the strip's (which may still
    // be finding its width as its figures count up: the bubble follows it).
    QRect strip;
    QRect bubble;
    EXPECT_TRUE(waitUntil([&] {
        const auto button = stripButton();
        const auto frames = windows();
        if (!button || frames.size() != 2)
            return false;
        strip = button->frame;
        bubble = *std::min_element(frames.begin(), frames.end(),
                                   [](QRect a, QRect b) { return a.top() < b.top(); });
        return std::abs(bubble.center().x() - strip.center().x()) <= 1;
    })) << bubble.x()
        << "+" << bubble.width() << " over " << strip.x() << "+" << strip.width();
    const auto add = shown(QStringLiteral("Add an account"));
    const auto month = shown(QStringLiteral("Previous Month"));
    ASSERT_TRUE(add && month);
    EXPECT_LT(add->frame.bottom(), strip.top());

    press(add->frame.center() + QPoint(-200, 40), QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    EXPECT_EQ(0, terminate());
}

TEST_F(BubbleOnScreen, a_click_elsewhere_closes_it_and_still_reaches_the_window_there) {
    start();
    ASSERT_TRUE(open());
    const QPoint elsewhere(40, 60);
    const std::size_t before = presses().size();
    click(elsewhere);
    EXPECT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return presses().size() > before; }));
    EXPECT_EQ(elsewhere, presses().back());
    EXPECT_EQ(0, terminate());
}

TEST_F(BubbleOnScreen, renewing_an_expiring_sign_in_says_until_when) {
    start({QStringLiteral("--demo"), QStringLiteral("expiring")});
    ASSERT_TRUE(open());
    const auto renew = shown(QStringLiteral("Renew"));
    ASSERT_TRUE(renew);
    click(renew->frame.center());
    EXPECT_TRUE(waitUntil([&] {
        return tree.find(kApp, kLabel, QStringLiteral("Renewed until "), true).has_value();
    }));
    EXPECT_EQ(0, terminate());
}

TEST_F(BubbleOnScreen, using_a_saved_reset_asks_first_and_leaves_one_fewer) {
    start();
    ASSERT_TRUE(open());
    const int saved = resetsInTally();
    ASSERT_GT(saved, 0);
    const auto more = shown(QStringLiteral("More for avery@example.com"));
    ASSERT_TRUE(more);
    click(more->frame.center());
    std::optional<Accessible> item;
    ASSERT_TRUE(waitUntil([&] {
        item = shown(QStringLiteral("Use a Saved Reset…"), QStringLiteral("menu item"));
        return item.has_value();
    }));
    click(item->frame.center());
    // Only asked so far.
    std::optional<Accessible> confirm;
    ASSERT_TRUE(waitUntil([&] {
        confirm = shown(QStringLiteral("Use Reset"));
        return confirm.has_value();
    }));
    EXPECT_EQ(saved, resetsInTally());
    click(confirm->frame.center());
    EXPECT_TRUE(waitUntil([&] { return resetsInTally() == saved - 1; }));
    EXPECT_EQ(0, terminate());
}

TEST_F(BubbleOnScreen, a_right_click_on_the_strip_shows_the_menu_and_not_the_bubble) {
    start();
    ASSERT_TRUE(stripWindow());
    std::optional<Accessible> strip;
    ASSERT_TRUE(waitUntil([&] {
        strip = stripButton();
        return strip.has_value();
    }));
    const QPoint at = strip->frame.center();
    ASSERT_TRUE(waitForStripAt(at));
    const auto stripFrame = stripWindow();
    ASSERT_TRUE(stripFrame);
    click(at, 3);
    // Menus are popups, which screen readers learn of by events rather than in the tree: the
    // menu is the new window that opens at the pointer.
    std::vector<QRect> frames;
    ASSERT_TRUE(waitUntil([&] {
        frames = windows();
        return frames.size() == 2;
    }));
    const auto menu = std::find_if(frames.begin(), frames.end(),
                                   [&](QRect frame) { return frame != *stripFrame; });
    ASSERT_NE(frames.end(), menu);
    EXPECT_EQ(at.x(), menu->left());
    EXPECT_LE(std::abs(menu->bottom() - at.y()), 1) << "the menu stands above the pointer";
    EXPECT_FALSE(shown(QStringLiteral("Add an account")));

    press(menu->center(), QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return windows().size() == 1; }));
    EXPECT_EQ(0, terminate());
}

} // namespace
} // namespace brindle::test
