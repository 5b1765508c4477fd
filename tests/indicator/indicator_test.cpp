// The indicator's picture, label, tooltip and status follow the face, and the panel's tray
// hears only of what changed.

#include "indicator/indicator.h"
#include "indicator/indicator_picture.h"
#include "state/face_model.h"
#include "support/test_watcher.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

// Builds a face whose figure is the rounded pace, so 54.4 gives "54". The week is fixed at 40 so
// the tooltip text is predictable.
Face face(std::optional<double> pace, bool blocked = false, bool dayOff = false, bool stale = false,
          std::optional<std::string> mark = std::nullopt,
          std::optional<std::string> tint = std::nullopt) {
    Face f;
    f.pace = pace;
    f.paceFigure = pace ? std::to_string(static_cast<int>(std::lround(*pace))) : "";
    f.blocked = blocked;
    f.dayOff = dayOff;
    f.stale = stale;
    f.week = 40;
    f.weekFigure = "40";
    f.mark = std::move(mark);
    f.markTint = std::move(tint);
    return f;
}

// The ring's colour where the first lap starts: the top of the ring, in its middle.
QColor ringTop(const QImage& image) {
    // The probe sits in the middle of the ring's stroke, one pixel right of centre. For size 22:
    // line = max(2, round(3.52)) = 4, inset = 2 + 0.88 = 2.88, so the pixel probed is (12, 2).
    const int size = image.width();
    const double line = std::max(2.0, std::round(size * 0.16));
    const double inset = line / 2 + size * 0.04;
    return image.pixelColor(size / 2 + 1, int(inset));
}

// Each channel may differ by up to 8 to allow for antialiasing. The pixel must also be nearly
// opaque, so a faint track never passes for a drawn lap.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8 && a.alpha() >= 240;
}

// A separate named connection on the session bus, so the test talks to the item as the panel
// would.
QDBusConnection tray() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray"));
}

// Reads one StatusNotifierItem property through org.freedesktop.DBus.Properties and unwraps the
// QDBusVariant. BlockWithGui keeps events running while waiting, which the indicator in this same
// process needs in order to answer.
QVariant get(const QString& service, const QString& name) {
    auto message = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                  "org.freedesktop.DBus.Properties", "Get");
    message << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const auto reply = tray().call(message, QDBus::BlockWithGui);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

TEST(indicator_picture, the_ring_takes_the_paces_colour_and_grey_when_the_figures_say_nothing) {
    struct Case {
        const char* what;
        Face face;
        QColor ring;
    };
    const Case cases[] = {
        {"under pace", face(40), QColor(0x00, 0x7a, 0xff)},
        {"on pace", face(100), QColor(0x28, 0xcd, 0x41)},
        {"over pace", face(150), QColor(0xff, 0x95, 0x00)},
        {"at a limit", face(150, true), QColor(0xff, 0x3b, 0x30)},
        {"a day off", face(std::nullopt, false, true), QColor(0x8e, 0x8e, 0x93)},
        {"stale figures", face(40, false, false, true), QColor(0x8e, 0x8e, 0x93)},
        {"no pace", face(std::nullopt), QColor(0x8e, 0x8e, 0x93)},
    };
    // Every case is checked at every size the picture is drawn in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.ring, IndicatorPicture::ringColor(c.face));
        for (int size : IndicatorPicture::sizes) {
            SCOPED_TRACE(size);
            const QImage image = IndicatorPicture::draw(c.face, size);
            ASSERT_EQ(QSize(size, size), image.size());
            const QColor top = ringTop(image);
            // A ring with a lap drawn shows its colour whole at the top; an empty one its track.
            if (c.face.pace && !c.face.dayOff) {
                EXPECT_TRUE(near(c.ring, top)) << top.name(QColor::HexArgb).toStdString();
            } else {
                EXPECT_LT(top.alpha(), 120);
                EXPECT_GT(top.alpha(), 30);
            }
            // The middle stays clear: the panel shows through.
            EXPECT_EQ(0, image.pixelColor(size / 2, size / 2).alpha());
        }
    }
}

TEST(indicator_picture, the_marks_badge_sits_in_the_corner_in_its_colour) {
    struct Case {
        const char* mark;
        const char* tint;
        QColor disc;
    };
    const Case cases[] = {
        {"exclamationmark", "red", QColor(0xff, 0x3b, 0x30)},
        {"clock.fill", "orange", QColor(0xff, 0x95, 0x00)},
        {"pause.fill", "orange", QColor(0xff, 0x95, 0x00)},
        {"bolt.slash.fill", "gray", QColor(0x8e, 0x8e, 0x93)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        const Face marked = face(40, false, false, false, c.mark, c.tint);
        for (int size : {22, 48}) {
            const QImage image = IndicatorPicture::draw(marked, size);
            // The disc is a square of side d in the bottom-right corner. For size 22, d = 12 and
            // the disc's centre is at (16, 16). The probe at (19, 16) lies halfway between that
            // centre and the disc's edge.
            const double d = std::round(size * 0.56);
            // Inside the disc, off its symbol: a point between its edge and its middle.
            const QPoint inside(int(size - d * 0.2), int(size - d * 0.5));
            EXPECT_TRUE(near(c.disc, image.pixelColor(inside)))
                << size << " " << image.pixelColor(inside).name().toStdString();
            // Some of the symbol is white: lighter in green and blue than any disc.
            bool white = false;
            // Only pixels more than 2 inside the disc's edge count, so antialiased edge pixels
            // cannot pass for the white symbol. For size 22 that means within 4 of (16, 16).
            for (int y = int(size - d); y < size; ++y)
                for (int x = int(size - d); x < size; ++x)
                    white |=
                        image.pixelColor(x, y).green() > 200 &&
                        image.pixelColor(x, y).blue() > 200 &&
                        std::hypot(x + 0.5 - (size - d / 2), y + 0.5 - (size - d / 2)) < d / 2 - 2;
            EXPECT_TRUE(white) << size;
        }
        // The badge must change the picture itself, not only add to it somewhere the probes miss.
        EXPECT_NE(IndicatorPicture::draw(marked, 22), IndicatorPicture::draw(face(40), 22));
    }
}

TEST(indicator_picture, label_and_attention) {
    // The label rounds 54.4 to "54%". A day off reads "Off", and a face with no pace shows no
    // label.
    EXPECT_EQ("54%", IndicatorPicture::label(face(54.4)));
    EXPECT_EQ("Off", IndicatorPicture::label(face(std::nullopt, false, true)));
    EXPECT_EQ("", IndicatorPicture::label(face(std::nullopt)));
    EXPECT_FALSE(IndicatorPicture::needsAttention(face(54)));
    // Being blocked, or carrying the red exclamation mark, asks for attention; an orange clock
    // alone does not.
    EXPECT_TRUE(IndicatorPicture::needsAttention(face(54, true, false, false, "pause.fill")));
    EXPECT_TRUE(
        IndicatorPicture::needsAttention(face(54, false, false, false, "exclamationmark", "red")));
    EXPECT_FALSE(
        IndicatorPicture::needsAttention(face(54, false, false, false, "clock.fill", "orange")));
}

TEST(indicator, the_tray_reads_the_face_and_hears_only_of_changes) {
    // The test watcher stands in for the panel's StatusNotifierWatcher; the indicator must
    // register with it under its own service name.
    TestWatcher watcher;
    ASSERT_TRUE(watcher.registered());
    FaceModel model;
    model.setFace(face(54));
    Indicator indicator(model);
    indicator.show();
    const QString service = indicator.item().service();
    ASSERT_TRUE(until([&] { return indicator.hostAvailable(); }));
    ASSERT_TRUE(until([&] {
        return watcher.items() == QStringList{service + "/StatusNotifierItem"};
    })) << watcher.items().join(' ').toStdString();

    // An empty signal name connects the log to every signal the item emits on that interface.
    SignalLog log;
    tray().connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", QString(), &log,
                   SLOT(seen(QDBusMessage)));

    EXPECT_EQ("54%", get(service, "XAyatanaLabel").toString());
    EXPECT_EQ("Active", get(service, "Status").toString());
    SniToolTip tip;
    get(service, "ToolTip").value<QDBusArgument>() >> tip;
    EXPECT_EQ("Brindle", tip.title);
    EXPECT_EQ("Daily pace 54%, under pace. Week 40% used.", tip.text);
    SniPixmaps pixmaps;
    get(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
    QList<int> sizes;
    for (const SniPixmap& p : pixmaps) {
        sizes.append(p.width);
        EXPECT_EQ(p.width, p.height);
        EXPECT_EQ(
            IndicatorPicture::draw(model.face(), p.width).convertToFormat(QImage::Format_ARGB32),
            p.toImage());
    }
    // Eight sizes are served, and each pixmap must match a fresh drawing of the model's face at
    // that width.
    EXPECT_EQ((QList<int>{16, 22, 24, 32, 44, 48, 64, 96}), sizes);

    // Every account at a limit: a new picture, label, tooltip and status, once each.
    model.setFace(face(120, true, false, false, "pause.fill", "orange"));
    // Setting the same face twice must not send a second round of change signals.
    model.setFace(face(120, true, false, false, "pause.fill", "orange"));
    EXPECT_EQ("NeedsAttention", get(service, "Status").toString());
    // Signals arrive asynchronously, so the test waits for NewStatus before counting the other
    // signals.
    ASSERT_TRUE(until([&] { return log.count("NewStatus") == 1; }));
    EXPECT_EQ(1, log.count("NewIcon"));
    EXPECT_EQ(1, log.count("NewToolTip"));
    EXPECT_EQ(1, log.count("XAyatanaNewLabel"));
    EXPECT_EQ("120%", get(service, "XAyatanaLabel").toString());

    // A change the tray does not show (the week's figure to the bit) says nothing.
    Face same = model.face();
    // weekPace shows in neither the picture, the label, the tooltip nor the status. The Id read
    // that follows is a round trip, giving any stray signal time to reach the log before the
    // counts are checked.
    same.weekPace = Pace::over;
    model.setFace(same);
    get(service, "Id");
    EXPECT_EQ(1, log.count("NewIcon"));
    EXPECT_EQ(1, log.count("NewToolTip"));
    EXPECT_EQ(1, log.count("NewStatus"));

    // Gone from the bus when it is hidden (Brindle quits or shows only the strip).
    indicator.hide();
    // Hiding must take the item's service off the bus, not merely stop updating it.
    EXPECT_TRUE(until([&] { return !tray().interface()->isServiceRegistered(service).value(); }));
}

TEST(indicator, a_click_at_the_origin_stands_for_the_pointer) {
    // A click away from the origin keeps its point and reports the screen under it, with that
    // screen's available area.
    const Indicator::Click at = Indicator::clickAt(QPoint(300, 4));
    EXPECT_EQ(QPointF(300, 4), at.point);
    ASSERT_TRUE(at.screen);
    EXPECT_EQ(QRectF(at.screen->availableGeometry()), at.area);
    // The result is compared with what QCursor::pos reports rather than with the point that was
    // set, so the test holds where the pointer cannot be moved.
    QCursor::setPos(QPoint(120, 7));
    const Indicator::Click nowhere = Indicator::clickAt(QPoint(0, 0));
    EXPECT_EQ(QPointF(QCursor::pos()), nowhere.point);
}
