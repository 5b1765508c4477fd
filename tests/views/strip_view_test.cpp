/*
 * Checks the floating strip's QML view against faces. Each test builds a test::StripScene from a
 * Face, finds named parts of the strip and compares their text, colour, visibility and spoken name
 * with what that face should produce. The table-driven test walks ring, figure, week and badge
 * colours in both light and dark themes. Later tests change the face through s.faces, or the
 * alignment and docking through s.ui, after construction and check that the existing items follow.
 * Frames are read through s.stripFrame() and s.ui.frame(), and drags are driven with QTest mouse
 * events on the scene's window, so those tests first assert that the scene has appeared.
 */
#include "core/format.h"
#include "support/patience.h"
#include "support/strip_scene.h"

#include <QDir>
#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

namespace brindle {
namespace {

// Builds a Face field by field for the tables below. The figures go through Fmt::figure with 999
// for the pace and 100 for the week, and the tables expect 1234.5 to show as "999", 104.6 as "105"
// and 9.6 as "10". An absent pace or week leaves its figure as an empty string.
Face face(std::optional<double> pace, std::optional<double> week, Pace weekPace = Pace::on,
          bool blocked = false, std::optional<std::string> mark = std::nullopt,
          std::optional<std::string> tint = std::nullopt) {
    Face f;
    f.pace = pace;
    f.week = week;
    f.weekPace = weekPace;
    f.blocked = blocked;
    f.mark = std::move(mark);
    f.markTint = std::move(tint);
    // As a face made from a summary draws them.
    f.paceFigure = pace ? Fmt::figure(*pace, 999) : std::string();
    f.weekFigure = week ? Fmt::figure(*week, 100) : std::string();
    return f;
}

// Returns an empty string for a null item, so a missing part fails on the compared value instead
// of crashing the test.
QString textOf(QQuickItem* figure) {
    return figure ? figure->property("text").toString() : QString();
}

// Returns an invalid QColor for a null item, for the same reason as textOf.
QColor colorOf(QQuickItem* item) {
    return item ? item->property("color").value<QColor>() : QColor();
}

// Saves what the strip shows when BRINDLE_RENDER_DIR names a folder, for a look by eye.
void keep(test::StripScene& s, const QString& name) {
    // The file is named after the case and the appearance, for example under-light.png, so the
    // light and dark runs of one case do not overwrite each other. Nothing is grabbed unless the
    // scene actually appeared.
    const QString folder = qEnvironmentVariable("BRINDLE_RENDER_DIR");
    if (!folder.isEmpty() && s.appeared())
        s.scene.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// One row of the parameterised table: an input face, plus every colour role, text and spoken name
// the view should show for it.
struct FaceCase {
    const char* name;
    Face face;
    // Theme roles of the ring, the pace figure, the week and the badge ("" for none).
    const char* ring;
    const char* figure;
    const char* week;
    const char* badge;
    // The shown pace figure ("" for the dash) and week figure.
    const char* paceText;
    const char* weekText;
    // The accessible name the strip's button should carry.
    const char* spoken;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.name;
}

class strip_view : public testing::TestWithParam<FaceCase> {};

TEST_P(strip_view, shows_the_face_in_its_colours_and_reads_it_aloud) {
    const FaceCase& c = GetParam();
    // Each case runs in both appearances, because the theme gives every role a different shade in
    // dark.
    for (const bool dark : {false, true}) {
        test::StripScene s(c.face, dark);
        ASSERT_TRUE(s.strip);
        // role gives a role's fill colour, used for the ring and the badge; ink gives the shade
        // used for text.
        const auto role = [&](const char* r) { return s.scene.color(r); };
        // The figures are text: the accents' text shades.
        const auto ink = [&](const char* r) { return s.scene.ink(r); };

        QQuickItem* ring = s.part("ring");
        ASSERT_TRUE(ring);
        EXPECT_EQ(role(c.ring), colorOf(ring)) << c.name;
        // The ring's percent is the raw pace, not the capped figure: 1234.5 in the blocked case.
        // It is 0 when there is no pace.
        EXPECT_DOUBLE_EQ(c.face.pace.value_or(0), ring->property("percent").toDouble());

        QQuickItem* figure = s.part("paceFigure");
        QQuickItem* dash = s.part("noPace");
        ASSERT_TRUE(figure && dash);
        // An empty paceText marks the no-pace case, where the dash replaces the figure.
        if (*c.paceText) {
            EXPECT_TRUE(figure->isVisible()) << c.name;
            EXPECT_FALSE(dash->isVisible()) << c.name;
            EXPECT_EQ(QString::fromUtf8(c.paceText), textOf(figure)) << c.name;
            EXPECT_EQ(ink(c.figure), colorOf(figure)) << c.name;
        } else {
            EXPECT_FALSE(figure->isVisible()) << c.name;
            EXPECT_TRUE(dash->isVisible()) << c.name;
            EXPECT_EQ(QStringLiteral("–"), dash->property("text").toString());
        }

        QQuickItem* week = s.part("weekFigure");
        ASSERT_TRUE(week);
        EXPECT_EQ(QString::fromUtf8(c.weekText), textOf(week)) << c.name;
        EXPECT_EQ(ink(c.week), colorOf(week)) << c.name;
        // The WEEK label takes the week figure's colour, so both change together with weekPace.
        EXPECT_EQ(ink(c.week), colorOf(s.part("weekLabel"))) << c.name;

        QQuickItem* badge = s.part("badge");
        ASSERT_TRUE(badge);
        // The badge shows exactly when the case names a badge role.
        EXPECT_EQ(*c.badge != 0, badge->isVisible()) << c.name;
        if (*c.badge) {
            EXPECT_EQ(role(c.badge), colorOf(badge)) << c.name;
            // The badge's first child is taken to be its symbol. found confirms the named drawing
            // exists, and the symbol is white whatever the badge's tint.
            auto* symbol = badge->childItems().value(0);
            ASSERT_TRUE(symbol);
            EXPECT_EQ(QString::fromStdString(*c.face.mark), symbol->property("name").toString());
            EXPECT_TRUE(symbol->property("found").toBool()) << c.name;
            EXPECT_EQ(QColor(Qt::white), colorOf(symbol));
        }

        EXPECT_EQ(QString::fromUtf8(c.spoken), test::spokenName(s.part("button"))) << c.name;
        keep(s, QStringLiteral("%1-%2").arg(c.name, dark ? "dark" : "light"));
    }
}

// The ring and the spoken word follow the pace alone: 104.6 reads "on pace" although weekPace is
// over. The week colour follows weekPace: under is blue, on is green, over is orange. A blocked
// face turns the ring and the figure red. The spoken pace drops the fraction (104, 1234), while
// the shown figure rounds and caps (105, 999).
INSTANTIATE_TEST_SUITE_P(
    faces, strip_view,
    testing::Values(FaceCase{"under", face(53.4, 38, Pace::under), "blue", "primary", "blue", "",
                             "53", "38", "Daily pace 53 percent, under pace. Week 38% used."},
                    FaceCase{"on", face(104.6, 61, Pace::over, false, "clock.fill", "orange"),
                             "green", "primary", "orange", "orange", "105", "61",
                             "Daily pace 104 percent, on pace. Week 61% used."},
                    FaceCase{"over", face(130, 72, Pace::on), "orange", "orange", "green", "",
                             "130", "72", "Daily pace 130 percent, over pace. Week 72% used."},
                    FaceCase{"blocked", face(1234.5, 100, Pace::over, true, "pause.fill", "orange"),
                             "red", "red", "orange", "orange", "999", "100",
                             "Daily pace 1234 percent, over pace. Week 100% used."},
                    FaceCase{"week_only",
                             face(std::nullopt, 40, Pace::on, false, "exclamationmark", "red"),
                             "secondary", "primary", "green", "red", "", "40", "Week 40% used."},
                    FaceCase{"stale", face(12, 9.6, Pace::under, false, "bolt.slash.fill", "gray"),
                             "blue", "primary", "blue", "gray", "12", "10",
                             "Daily pace 12 percent, under pace. Week 10% used."}),
    [](const testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// A default face has no week, so the spoken name falls back to the product name, and the week
// figure and badge hide.
TEST(strip_view, without_a_week_it_is_named_after_the_product) {
    test::StripScene s(Face{});
    ASSERT_TRUE(s.strip);
    EXPECT_EQ(QStringLiteral("Brindle"), test::spokenName(s.part("button")));
    EXPECT_FALSE(s.part("weekFigure")->isVisible());
    EXPECT_FALSE(s.part("badge")->isVisible());
}

// setFace on a live scene must update the existing items in place. The new face is blocked, so the
// ring turns red and the badge appears.
TEST(strip_view, follows_a_new_face) {
    test::StripScene s(face(40, 20, Pace::under));
    ASSERT_TRUE(s.strip);
    s.faces.setFace(face(150, 80, Pace::over, true, "pause.fill", "orange"));
    EXPECT_EQ(QStringLiteral("150"), textOf(s.part("paceFigure")));
    EXPECT_EQ(s.scene.color("red"), colorOf(s.part("ring")));
    EXPECT_TRUE(s.part("badge")->isVisible());
    EXPECT_EQ(QStringLiteral("Daily pace 150 percent, over pace. Week 80% used."),
              test::spokenName(s.part("button")));
}

// With no pace on a day off, the noPace item shows "Off" instead of the dash, and the spoken name
// leads with the day off.
TEST(strip_view, a_day_off_says_off_with_the_ring_in_the_neutral_colour) {
    Face f = face(std::nullopt, 40, Pace::under);
    f.dayOff = true;
    test::StripScene s(f);
    ASSERT_TRUE(s.strip);
    EXPECT_TRUE(s.part("noPace")->isVisible());
    EXPECT_EQ(QStringLiteral("Off"), textOf(s.part("noPace")));
    EXPECT_FALSE(s.part("paceFigure")->isVisible());
    EXPECT_EQ(s.scene.color("secondary"), colorOf(s.part("ring")));
    EXPECT_EQ(QStringLiteral("Day off. Week 40% used."), test::spokenName(s.part("button")));
    // A work day shows the dash until there is a pace.
    s.faces.setFace(face(std::nullopt, 40, Pace::under));
    EXPECT_EQ(QStringLiteral("–"), textOf(s.part("noPace")));
}

// Pins the strip's fixed geometry: the label texts and font sizes, a 1 by 24 divider in primary
// faded to 14%, and a 30 by 30 ring.
TEST(strip_view, labels_the_day_and_the_week) {
    test::StripScene s(face(80, 30));
    ASSERT_TRUE(s.strip);
    QQuickItem* day = s.part("paceLabel");
    QQuickItem* week = s.part("weekLabel");
    ASSERT_TRUE(day && week);
    EXPECT_EQ(QStringLiteral("DAILY PACE"), day->property("text").toString());
    EXPECT_NEAR(8.5 * 0.75, day->property("font").value<QFont>().pointSizeF(), 1e-6);
    EXPECT_EQ(QStringLiteral("WEEK"), week->property("text").toString());
    EXPECT_NEAR(7.5 * 0.75, week->property("font").value<QFont>().pointSizeF(), 1e-6);
    QQuickItem* divider = s.part("divider");
    ASSERT_TRUE(divider);
    EXPECT_EQ(QSizeF(1, 24), QSizeF(divider->width(), divider->height()));
    EXPECT_EQ(test::faded(s.scene.color("primary"), 0.14), colorOf(divider));
    QQuickItem* ring = s.part("ring");
    EXPECT_EQ(QSizeF(30, 30), QSizeF(ring->width(), ring->height()));
}

// --- Where the strip stands, and what it reports ------------------------------------------

struct AlignCase {
    // x is a function, so each expectation can use the strip width measured at run time.
    const char* alignment;
    // The strip's left edge for a window `width` wide and a strip `strip` wide.
    double (*x)(double width, double strip);
};

// An alignment the code does not know falls back to centring, as the "anything" row expects. The
// window is 800 wide. The frame reported through s.ui must equal the one measured from the items.
TEST(strip_root, stands_at_the_bottom_where_the_alignment_says_and_reports_its_frame) {
    const AlignCase cases[] = {
        {"leading", [](double, double) { return 12.0; }},
        {"center", [](double w, double s) { return (w - s) / 2; }},
        {"trailing", [](double w, double s) { return w - 12 - s; }},
        {"anything", [](double w, double s) { return (w - s) / 2; }},
    };
    // Each alignment gets a fresh scene, so no frame from an earlier case carries over.
    for (const AlignCase& c : cases) {
        test::StripScene s(face(80, 30));
        ASSERT_TRUE(s.strip);
        s.ui.setAlignment(QString::fromLatin1(c.alignment));
        const QRectF frame = s.stripFrame();
        EXPECT_DOUBLE_EQ(c.x(800, frame.width()), frame.x()) << c.alignment;
        // Its bottom 8 points above the window's, which ends at the panel's top.
        EXPECT_DOUBLE_EQ(74 - 8, frame.y() + frame.height()) << c.alignment;
        EXPECT_EQ(frame, s.ui.frame()) << c.alignment;
        EXPECT_GT(frame.width(), 100);
        EXPECT_DOUBLE_EQ(54, frame.height());
    }
}

// onLayout fires only when the computed frame changes. Repeating "leading" does nothing. Widening
// the root to 1000 keeps a leading strip at x 12, so nothing is reported. Switching to "center"
// moves it and reports a second time.
TEST(strip_root, a_new_frame_is_reported_once_to_the_layout) {
    test::StripScene s(face(80, 30));
    ASSERT_TRUE(s.strip);
    int layouts = 0;
    s.ui.onLayout = [&] { ++layouts; };
    s.ui.setAlignment(QStringLiteral("leading"));
    EXPECT_EQ(1, layouts);
    s.ui.setAlignment(QStringLiteral("leading"));
    EXPECT_EQ(1, layouts);
    s.root->setWidth(1000); // leading stays at 12
    EXPECT_EQ(1, layouts);
    s.ui.setAlignment(QStringLiteral("center"));
    EXPECT_EQ(2, layouts);
}

TEST(strip_root, docked_it_fills_the_middle_of_its_window_on_the_dock_tint) {
    // The docked scene is 162 by 68, and the strip centres in both directions within it.
    test::StripScene s(face(80, 30), false, QSize(162, 68), true);
    ASSERT_TRUE(s.strip);
    const QRectF frame = s.stripFrame();
    EXPECT_DOUBLE_EQ((162 - frame.width()) / 2, frame.x());
    EXPECT_DOUBLE_EQ((68 - frame.height()) / 2, frame.y());
    // The strip's first three children are taken by position: the hollow shadow, the dock tint,
    // and the holder whose first child is the glass. Reordering them in the QML shifts these
    // indices.
    const auto backgrounds = s.strip->childItems();
    ASSERT_GE(backgrounds.size(), 3);
    // The hollow shadow and the glass are the floating strip's; the tint the docked one's.
    EXPECT_FALSE(backgrounds[0]->isVisible());
    EXPECT_TRUE(backgrounds[1]->isVisible());
    EXPECT_FALSE(backgrounds[2]->childItems().value(0)->isVisible());
    // A docked strip cannot be dragged.
    s.ui.setDocked(false);
    // Undocking swaps visibility in place: the shadow and the glass come back, and the tint goes.
    EXPECT_TRUE(backgrounds[0]->isVisible());
    EXPECT_FALSE(backgrounds[1]->isVisible());
    EXPECT_TRUE(backgrounds[2]->childItems().value(0)->isVisible());
}

TEST(strip_root, dock_tint_is_fainter_on_a_dark_desktop) {
    // The surface is white at 26% alpha on a light desktop and 7% on a dark one, compared within 1
    // per channel to allow for rounding.
    for (const bool dark : {false, true}) {
        test::StripScene s(face(80, 30), dark, QSize(162, 68), true);
        ASSERT_TRUE(s.strip);
        QQuickItem* surface = test::QuickScene::child(s.strip, "surface");
        ASSERT_TRUE(surface);
        EXPECT_TRUE(test::near(QColor::fromRgbF(1, 1, 1, dark ? 0.07 : 0.26), colorOf(surface), 1));
        EXPECT_DOUBLE_EQ(14, surface->property("radius").toDouble());
        keep(s, QStringLiteral("docked-%1").arg(dark ? "dark" : "light"));
    }
}

TEST(strip_root, a_click_toggles_the_bubble) {
    test::StripScene s(face(80, 30));
    ASSERT_TRUE(s.strip);
    ASSERT_TRUE(s.appeared());
    int toggles = 0;
    s.ui.onToggle = [&] { ++toggles; };
    // The click lands on the centre of the strip's frame, in window coordinates. A press and
    // release without movement counts as one toggle.
    const QPoint middle = s.stripFrame().center().toPoint();
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(1, toggles);
    // Outside the strip nothing happens.
    QTest::mouseClick(&s.scene.window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(1, toggles);
}

// Thirty moves of 25 carry the pointer 750 to the right of the strip's centre, far past the
// 800-wide window. The strip resists past its trailing spot at 800 − 12 − width but does not stop
// exactly there. On release it snaps to trailing, stores that, and animates into place.
TEST(strip_root, a_drag_beyond_the_right_edge_settles_at_trailing_and_is_kept) {
    test::StripScene s(face(80, 30));
    ASSERT_TRUE(s.strip);
    ASSERT_TRUE(s.appeared());
    s.ui.setOpen(true);
    int toggles = 0;
    s.ui.onToggle = [&] { ++toggles; }; // leaves the bubble "open": only the first move closes
    QSignalSpy moving(&s.ui, &StripUI::movingChanged);

    QQuickWindow& w = s.scene.window();
    QPoint at = s.stripFrame().center().toPoint();
    QTest::mousePress(&w, Qt::LeftButton, {}, at);
    // Each move is delayed 5 ms, so the drag handling sees separate events.
    for (int i = 0; i < 30; ++i) {
        at += QPoint(25, 0);
        QTest::mouseMove(&w, at, 5);
    }
    EXPECT_TRUE(s.ui.moving());
    EXPECT_EQ(1, toggles);
    // Pulled far past the edge, the strip stays short of where the pointer took it.
    const double width = s.stripFrame().width();
    EXPECT_GT(s.stripFrame().x(), 800 - 12 - width);
    EXPECT_LT(s.stripFrame().x() + width / 2, at.x() - 100);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, at, 5);

    // The release commits the alignment to both the UI and the stored settings. moving clears only
    // after the settling animation, so both waits poll for up to test::patience.
    EXPECT_EQ(QStringLiteral("trailing"), s.ui.alignment());
    EXPECT_EQ(QStringLiteral("trailing"), s.settings.alignment());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.ui.moving(); }, test::patience));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(s.stripFrame().x() - (800 - 12 - width)) < 0.01; }, test::patience));
    EXPECT_EQ(0, toggles - 1); // no click at the end of the drag
    // Nor is it left pressed: the shade goes with the release.
    QQuickItem* button = test::QuickScene::child(s.strip, "button");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->property("down").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->property("press").toDouble() < 0.001; },
                                test::patience));
}

// Ten moves of 10 to the left would drag a floating strip. Docked, the frame, the moving flag and
// the "center" alignment must all stay as they were.
TEST(strip_root, a_docked_strip_does_not_move) {
    test::StripScene s(face(80, 30), false, QSize(162, 68), true);
    ASSERT_TRUE(s.strip);
    ASSERT_TRUE(s.appeared());
    const QRectF before = s.stripFrame();
    QQuickWindow& w = s.scene.window();
    QPoint at = before.center().toPoint();
    QTest::mousePress(&w, Qt::LeftButton, {}, at);
    for (int i = 0; i < 10; ++i)
        QTest::mouseMove(&w, at += QPoint(-10, 0), 5);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, at, 5);
    EXPECT_EQ(before, s.stripFrame());
    EXPECT_FALSE(s.ui.moving());
    EXPECT_EQ(QStringLiteral("center"), s.ui.alignment());
}

} // namespace
} // namespace brindle
