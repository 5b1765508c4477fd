/*
 * Checks how Look picks light or dark from four inputs: the saved look setting, a forced choice,
 * the desktop colour scheme and the brightness of the desktop picture. Desktop values come from an
 * in-memory table, and pictures are PNGs with a chosen bottom band. settle() waits until
 * Look::reading(), the pictures being measured, is empty. appearance() answers at once; a
 * measurement then records its verdict per file in Look::known() and calls back only when the
 * answer flips.
 */
#include "look/look.h"
#include "motion/motion.h"
#include "platform/desktop_settings.h"
#include "state/settings.h"
#include "support/fake_portal.h"
#include "support/motion_fixtures.h"
#include "support/patience.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

using namespace brindle;
using Appearance = Look::Appearance;

namespace {

// Groups passed to DesktopSettings::read(): color-scheme lives in the first, and the picture URIs
// live in the second.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kBackground = QStringLiteral("org.gnome.desktop.background");

// Answers each read from `values` by (group, key); a pair that was never stored gives an invalid
// QVariant, meaning the desktop says nothing.
class FakeDesktop : public DesktopSettings {
public:
    QVariant read(const QString& group, const QString& key) const override {
        return values.value({group, key});
    }
    QHash<QPair<QString, QString>, QVariant> values;
};

/// Writes a PNG of `size` filled with `fill`, whose bottom `bottomRows` rows are `bottom`.
QString picture(const QString& path, QSize size, QColor fill, int bottomRows = 0,
                QColor bottom = {}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(fill);
    {
        QPainter painter(&image);
        // Source mode stores the bottom colour with its alpha instead of blending it over the
        // fill; the half-transparent brightness case depends on this.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // For an 80 × 50 picture and 20 rows this paints rows 30 to 49; with 0 rows it paints
        // nothing and only the fill remains.
        painter.fillRect(0, size.height() - bottomRows, size.width(), bottomRows, bottom);
    }
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

// Rec. 709 luma scaled to 0…1, with alpha ignored: (10, 200, 30) gives 147.332 / 255 ≈ 0.578. The
// weights sum to 1, so any gray g gives g / 255.
double luma(QColor c) {
    return (0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()) / 255;
}

/// Waits until no measurement is under way any more.
void settle() {
    // processEvents() delivers anything still queued once the last measurement is over, before the
    // caller counts callbacks.
    ASSERT_TRUE(QTest::qWaitFor([] { return Look::reading().isEmpty(); }, test::patience));
    QCoreApplication::processEvents();
}

/// Sets HOME for one test and restores it.
class HomeGuard {
public:
    explicit HomeGuard(const QString& home) : old_(qgetenv("HOME")) {
        qputenv("HOME", home.toUtf8());
    }
    ~HomeGuard() { qputenv("HOME", old_); }

private:
    QByteArray old_;
};

// Each test gets a fresh temporary directory with its own settings file, an empty desktop, a Look
// over both and a callback that counts its calls.
class LookTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Black above but white in the bottom fifth (rows 40 to 49), so it measures bright although
    // most of it is black.
    QString bright(const QString& name) {
        return picture(dir.filePath(name), {80, 50}, Qt::black, 20, Qt::white);
    }
    // White above, with bottom rows of (40, 40, 60) whose luma is about 0.163, so it measures dark
    // although most of it is white.
    QString dark(const QString& name) {
        return picture(dir.filePath(name), {80, 50}, Qt::white, 20, QColor(40, 40, 60));
    }
    // A color-scheme of 1u reads as dark, and picture-uri-dark is the key a dark scheme looks at.
    void darkDesktop(const QString& file) {
        desktop.values[{kAppearance, QStringLiteral("color-scheme")}] = 1u;
        desktop.values[{kBackground, QStringLiteral("picture-uri-dark")}] =
            QUrl::fromLocalFile(file).toString();
    }

    // Declaration order is initialisation order: dir comes before settings, which takes a path in
    // it, and settings and desktop come before look, which is built from them.
    QTemporaryDir dir;
    Settings settings{dir.filePath("settings.json")};
    FakeDesktop desktop;
    Look look{settings, desktop};
    int changes = 0;
    Look::Changed changed = [this] { ++changes; };
};

TEST_F(LookTest, chooses_by_setting_scheme_and_picture) {
    enum Picture { none, brightPicture, darkPicture };
    struct Case {
        const char* look; // nullptr: never set
        std::optional<Appearance> forced;
        QVariant scheme; // color-scheme
        Picture picture;
        Appearance first;
        Appearance last;
    };
    const auto L = Appearance::light;
    const auto D = Appearance::dark;
    // An explicit "light" or "dark" setting wins over everything else; otherwise a forced
    // appearance replaces the desktop scheme. With no setting, "auto" or an unknown value such as
    // "sepia", a dark scheme starts dark and then follows the measured picture. Any other scheme
    // gives light without measuring, and a dark scheme with no picture stays dark.
    const Case cases[] = {
        {"light", std::nullopt, 1u, darkPicture, L, L},
        {"dark", std::nullopt, 0u, brightPicture, D, D},
        {"dark", L, 2u, brightPicture, D, D},
        {"light", D, 1u, darkPicture, L, L},
        {nullptr, std::nullopt, 0u, darkPicture, L, L},
        {nullptr, std::nullopt, 2u, darkPicture, L, L},
        {nullptr, std::nullopt, QVariant(), darkPicture, L, L},
        // Never set follows the desktop, as "auto" does: neither "light" nor "dark" gives these.
        {nullptr, std::nullopt, 1u, darkPicture, D, D},
        {nullptr, std::nullopt, 1u, brightPicture, D, L},
        {"auto", std::nullopt, 1u, brightPicture, D, L},
        {"auto", std::nullopt, 1u, darkPicture, D, D},
        {"auto", std::nullopt, 1u, none, D, D},
        {"sepia", std::nullopt, 1u, brightPicture, D, L},
        {"auto", L, 1u, darkPicture, L, L},
        {"auto", D, 0u, brightPicture, D, L},
        {"auto", D, 0u, darkPicture, D, D},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Fresh file names for every row stop a verdict that Look::known() holds from an earlier
        // row from answering for this one.
        const auto file = dir.filePath(QStringLiteral("case%1.png").arg(n++));
        if (c.picture == brightPicture)
            picture(file, {80, 50}, Qt::black, 20, Qt::white);
        if (c.picture == darkPicture)
            picture(file, {80, 50}, Qt::white, 20, QColor(40, 40, 60));
        desktop.values.clear();
        if (c.scheme.isValid())
            desktop.values[{kAppearance, QStringLiteral("color-scheme")}] = c.scheme;
        if (c.picture != none) {
            // Both keys name it: whichever applies, the case's picture is the one shown.
            const auto uri = QUrl::fromLocalFile(file).toString();
            desktop.values[{kBackground, QStringLiteral("picture-uri")}] = uri;
            desktop.values[{kBackground, QStringLiteral("picture-uri-dark")}] = uri;
        }
        // A settings file of its own: a row that never sets the look must not inherit the one
        // before it.
        Settings own{dir.filePath(QStringLiteral("settings%1.json").arg(n))};
        if (c.look)
            own.setLook(QString::fromLatin1(c.look));
        Look chosen{own, desktop};
        chosen.setForced(c.forced);
        changes = 0;

        // `first` is the answer before measuring and `last` the answer after settle(); one
        // callback is due exactly when they differ.
        EXPECT_EQ(c.first, chosen.appearance(nullptr, changed));
        settle();
        EXPECT_EQ(c.first != c.last ? 1 : 0, changes);
        EXPECT_EQ(c.last, chosen.appearance(nullptr, changed));
    }
}

TEST_F(LookTest, bright_picture_first_reads_dark_then_calls_back_once) {
    const auto file = bright("bright.png");
    darkDesktop(file);

    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
    // The measurement is already registered when appearance() returns.
    EXPECT_TRUE(Look::reading().contains(file));
    // Asked again while measuring: still dark, and no second measurement or callback.
    int other = 0;
    // Only the callback of the call that started the measurement is invoked.
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, [&] { ++other; }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, test::patience));
    settle();
    EXPECT_EQ(1, changes);
    EXPECT_EQ(0, other);
    EXPECT_FALSE(Look::reading().contains(file));
    // true records a bright verdict; the next call answers from it without measuring.
    EXPECT_EQ(true, Look::known().value(file));
    EXPECT_EQ(Appearance::light, look.appearance(nullptr, changed));
}

TEST_F(LookTest, measures_each_picture_once) {
    const auto file = bright("once.png");
    darkDesktop(file);
    look.appearance(nullptr, changed);
    settle();
    ASSERT_EQ(Appearance::light, look.appearance(nullptr, changed));

    // The picture turns dark on disk: the answer stays what was measured.
    dark("once.png");
    EXPECT_EQ(Appearance::light, look.appearance(nullptr, changed));
    // known() is keyed by path, so no new measurement starts and the one callback is the one from
    // the first measurement.
    EXPECT_TRUE(Look::reading().isEmpty());
    EXPECT_EQ(1, changes);
}

TEST_F(LookTest, dark_picture_never_calls_back) {
    const auto file = dark("dark.png");
    darkDesktop(file);
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
    // The measurement calls back in the same step that ends it: none has come once it is over.
    settle();
    EXPECT_EQ(0, changes);
    // The default of true makes a missing entry fail: the dark verdict must be stored as false.
    EXPECT_EQ(false, Look::known().value(file, true));
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
}

TEST_F(LookTest, bright_means_above_fifty_five_percent) {
    struct Case {
        int gray;
        Appearance expected;
    };
    // 140/255 is 0.549, 141/255 is 0.553.
    for (const auto& c : {Case{140, Appearance::dark}, Case{141, Appearance::light}}) {
        // The bottom fifth of a 10 × 10 picture is rows 8 and 9, exactly the gray rows, so the
        // 0.55 threshold falls between the two cases.
        const auto file = picture(dir.filePath(QStringLiteral("gray%1.png").arg(c.gray)), {10, 10},
                                  Qt::white, 2, QColor(c.gray, c.gray, c.gray));
        // Each pass points picture-uri-dark at a new file, so the reused Look has no verdict for
        // it yet.
        darkDesktop(file);
        look.appearance(nullptr, changed);
        settle();
        EXPECT_EQ(c.expected, look.appearance(nullptr, changed)) << c.gray;
    }
}

TEST_F(LookTest, low_picture_counts_as_dark) {
    // 320 × 20 makes a 64 × 4 thumbnail: too low to measure.
    const auto file = picture(dir.filePath("low.png"), {320, 20}, Qt::white);
    // 0.0 reads as dark, so the answer never changes and no callback comes.
    EXPECT_EQ(0.0, Look::brightness(file));
    darkDesktop(file);
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
    settle();
    EXPECT_EQ(0, changes);
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
}

TEST_F(LookTest, dark_scheme_uses_the_dark_picture_and_falls_back_to_the_other) {
    const auto light = bright("light-scheme.png");
    const auto darkFile = dark("dark-scheme.png");
    desktop.values[{kBackground, QStringLiteral("picture-uri")}] =
        QUrl::fromLocalFile(light).toString();
    desktop.values[{kBackground, QStringLiteral("picture-uri-dark")}] =
        QUrl::fromLocalFile(darkFile).toString();
    EXPECT_EQ(darkFile, look.picture(Appearance::dark));
    EXPECT_EQ(light, look.picture(Appearance::light));

    // An empty string counts as no dark picture, just like a missing key.
    desktop.values[{kBackground, QStringLiteral("picture-uri-dark")}] = QString();
    EXPECT_EQ(light, look.picture(Appearance::dark));
    desktop.values.remove({kBackground, QStringLiteral("picture-uri-dark")});
    EXPECT_EQ(light, look.picture(Appearance::dark));
}

TEST_F(LookTest, picture_addresses) {
    struct Case {
        QVariant uri;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("file:///usr/share/backgrounds/gnome/blobs-d.svg"),
         QStringLiteral("/usr/share/backgrounds/gnome/blobs-d.svg")},
        {QStringLiteral("file:///home/u/My%20Pictures/a.jpg"),
         QStringLiteral("/home/u/My Pictures/a.jpg")},
        {QStringLiteral("/srv/wall.png"), QStringLiteral("/srv/wall.png")},
        {QStringLiteral("https://example.com/a.jpg"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QVariant(7), std::nullopt},
        {QVariant(), std::nullopt},
    };
    // file: URLs are decoded (%20 becomes a space) and a bare absolute path is kept as it is.
    // Another scheme, an empty string, a non-string or no value gives no picture.
    for (const auto& c : cases) {
        desktop.values.clear();
        if (c.uri.isValid())
            desktop.values[{kBackground, QStringLiteral("picture-uri")}] = c.uri;
        EXPECT_EQ(c.expected, look.picture(Appearance::light)) << c.uri.toString().toStdString();
    }
}

TEST_F(LookTest, system_scheme) {
    struct Case {
        QVariant value;
        Appearance expected;
    };
    const Case cases[] = {
        {1u, Appearance::dark},          {0u, Appearance::light},
        {2u, Appearance::light},         {QVariant(), Appearance::light},
        {QVariant(1), Appearance::dark}, {QStringLiteral("dark"), Appearance::light}};
    // Only 1, whether unsigned or signed, means dark; the string "dark" does not.
    for (const auto& c : cases) {
        desktop.values.clear();
        if (c.value.isValid())
            desktop.values[{kAppearance, QStringLiteral("color-scheme")}] = c.value;
        EXPECT_EQ(c.expected, look.system()) << c.value.toString().toStdString();
    }
}

TEST(look, protected_locations_are_not_readable) {
    const QString home = QStringLiteral("/home/someone");
    struct Case {
        QString path;
        bool readable;
    };
    // Refused: the home Desktop, Documents and Downloads folders, the listed Library folders,
    // .photoslibrary bundles, and /Volumes, /media and /run/media. Matching is by whole path
    // components after .. is resolved, so Desktops, /mediathek, a bare Library file and a Desktop
    // outside home all stay readable.
    const Case cases[] = {
        {"/usr/share/backgrounds/gnome/adwaita-d.jpg", true},
        {home + "/Pictures/wall.jpg", true},
        {home + "/Desktop/wall.jpg", false},
        {home + "/Documents/a/b/wall.jpg", false},
        {home + "/Downloads/wall.jpg", false},
        {home + "/Library/Mobile Documents/wall.jpg", false},
        {home + "/Library/CloudStorage/Drive/wall.jpg", false},
        {home + "/Library/Containers/x/wall.jpg", false},
        {home + "/Library/Group Containers/x/wall.jpg", false},
        {home + "/Pictures/Photos Library.photoslibrary/wall.jpg", false},
        {home + "/Desktops/wall.jpg", true},
        {home + "/Library/wall.jpg", true},
        {"/other/Desktop/wall.jpg", true},
        {"/Volumes/Backup/wall.jpg", false},
        {"/media/usb/wall.jpg", false},
        {"/run/media/someone/usb/wall.jpg", false},
        {"/mediathek/wall.jpg", true},
        {home + "/Pictures/../Desktop/wall.jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.readable, Look::readable(c.path, home)) << c.path.toStdString();
}

TEST(look, links_are_followed_into_protected_locations) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Pictures"));
    const auto inside = picture(home.filePath("Documents/wall.png"), {10, 10}, Qt::white);
    const auto link = home.filePath("Pictures/wall.png");
    ASSERT_TRUE(QFile::link(inside, link));
    // readable() judges where the link leads, not the path it is given; a file that does not exist
    // yet is still readable.
    EXPECT_FALSE(Look::readable(link, home.path()));
    EXPECT_TRUE(Look::readable(home.filePath("Pictures/other.png"), home.path()));
}

TEST_F(LookTest, protected_picture_is_never_opened) {
    QTemporaryDir home;
    // HOME now names the temporary directory, so its Downloads folder is a protected one.
    HomeGuard guard(home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath("Downloads"));
    const auto file = picture(home.filePath("Downloads/bright.png"), {80, 50}, Qt::white);
    darkDesktop(file);
    EXPECT_EQ(Appearance::dark, look.appearance(nullptr, changed));
    // The picture is all white and would measure bright; the absence of both a measurement and a
    // verdict shows it was never read.
    EXPECT_TRUE(Look::reading().isEmpty());
    EXPECT_FALSE(Look::known().contains(file));
}

TEST(look, brightness_of_the_bottom_fifth) {
    QTemporaryDir dir;
    struct Case {
        QSize size;
        QColor fill;
        int bottomRows;
        QColor bottom;
        double expected;
    };
    const QColor gray(128, 128, 128);
    // 640 × 480 thumbnails to 64 × 48 and is measured from row ⌊192/5⌋ = 38, which is source row
    // 380, in the white half. 480 × 640 gives 48 × 64 and row 51, about source row 510, in the
    // gray half. 200 × 10 shrinks to about 64 × 3.
    const Case cases[] = {
        // Rows from ⌊4h/5⌋ to the last count, nothing above them.
        {{10, 10}, Qt::black, 2, Qt::red, 0.2126},
        {{10, 10}, Qt::black, 2, Qt::green, 0.7152},
        {{10, 10}, Qt::black, 2, Qt::blue, 0.0722},
        {{10, 10}, Qt::black, 2, Qt::white, 1.0},
        {{10, 10}, Qt::white, 2, Qt::black, 0.0},
        {{10, 10}, Qt::black, 2, gray, 128.0 / 255},
        {{10, 7}, Qt::white, 2, QColor(100, 100, 100), 100.0 / 255},             // rows 5 and 6
        {{9, 12}, Qt::white, 3, QColor(10, 200, 30), luma(QColor(10, 200, 30))}, // rows 9 to 11
        // Transparent parts count as black: half-covered white is half as bright.
        {{10, 10}, Qt::black, 2, QColor(255, 255, 255, 128), 128.0 / 255},
        // Large pictures are measured on a thumbnail of at most 64 pixels.
        {{640, 480}, Qt::black, 240, Qt::white, 1.0},
        {{480, 640}, Qt::white, 320, gray, 128.0 / 255},
        // Too low to measure: fewer than five rows, before or after thumbnailing.
        {{64, 4}, Qt::white, 0, {}, 0.0},
        {{200, 10}, Qt::white, 0, {}, 0.0},
        {{10, 5}, Qt::black, 1, Qt::white, 1.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto file = picture(dir.filePath(QStringLiteral("%1.png").arg(n)), c.size, c.fill,
                                  c.bottomRows, c.bottom);
        // 0.004 is about one step of 1/255.
        EXPECT_NEAR(c.expected, Look::brightness(file), 0.004) << "case " << n;
        ++n;
    }
}

TEST(look, unreadable_pictures_have_no_brightness) {
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // An undecodable file and a missing file both give 0.0, which reads as dark.
    EXPECT_EQ(0.0, Look::brightness(text.fileName()));
    EXPECT_EQ(0.0, Look::brightness(dir.filePath("missing.png")));
}

TEST(look, jpeg_is_measured_on_its_thumbnail) {
    QTemporaryDir dir;
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The thumbnail is about 64 × 36 and is measured from row ⌊144/5⌋ = 28, inside the 230 half;
    // the 0.01 tolerance allows for JPEG artefacts.
    QPainter(&image).fillRect(0, 540, 1920, 540, QColor(230, 230, 230));
    const auto file = dir.filePath("wall.jpg");
    ASSERT_TRUE(image.save(file, "JPEG", 95));
    EXPECT_NEAR(230.0 / 255, Look::brightness(file), 0.01);
}

// The desktop portal on a real session bus, served by a stand-in. Reads block the calling
// thread, so the stand-in answers from a thread of its own, as a real portal would from its own
// process.
TEST(portal_settings, reads_the_portal_on_the_session_bus) {
    PortalSettings portal;
    // No portal yet: every read is no value.
    EXPECT_FALSE(portal.read(kAppearance, QStringLiteral("color-scheme")).isValid());

    // The guard deletes this object on its own thread. It queues the delete and waits for it
    // before quit(), because once the loop has quit no queued call runs and the blocking invoke
    // would never return.
    auto* server = new FakePortal;
    ASSERT_TRUE(server->registered()) << "needs a session bus";
    server->values[{kAppearance, QStringLiteral("color-scheme")}] = 1u;
    server->values[{QStringLiteral("org.gnome.desktop.interface"),
                    QStringLiteral("enable-animations")}] = false;
    server->values[{kBackground, QStringLiteral("picture-uri")}] =
        QStringLiteral("file:///usr/share/backgrounds/a.png");
    QThread thread;
    server->moveToThread(&thread);
    thread.start();
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    });

    const auto scheme = portal.read(kAppearance, QStringLiteral("color-scheme"));
    EXPECT_EQ(QMetaType::fromType<uint>(), scheme.metaType());
    EXPECT_EQ(1u, scheme.toUInt());
    EXPECT_EQ(QStringLiteral("file:///usr/share/backgrounds/a.png"),
              portal.read(kBackground, QStringLiteral("picture-uri")).toString());
    // An unset key reads as invalid, so picture() falls back to picture-uri.
    EXPECT_FALSE(portal.read(kBackground, QStringLiteral("picture-uri-dark")).isValid());

    // reduceMotion() is process-wide; the guard reads the earlier answer back in so that later
    // tests see it unchanged.
    const bool reducedBefore = Motion::reduceMotion();
    const auto putBack =
        qScopeGuard([&] { Motion::readReduceMotion(test::AnimationsDesktop(!reducedBefore)); });
    Motion::readReduceMotion(portal);
    EXPECT_TRUE(Motion::reduceMotion());

    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    Look look(settings, portal);
    // Scheme 1 gives dark; with no dark picture, the picture-uri path is used, decoded from its
    // file URL.
    EXPECT_EQ(Appearance::dark, look.system());
    EXPECT_EQ(QStringLiteral("/usr/share/backgrounds/a.png"), look.picture(Appearance::dark));
}

} // namespace
