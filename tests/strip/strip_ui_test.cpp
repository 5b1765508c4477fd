/*
 * Checks how StripUI takes its alignment from Settings, when it is missing falling back to
 * "center", and writes each change back so that a later Settings over the same file reads it. It
 * also checks that a new StripUI starts closed, floating, unscaled and with an empty frame.
 * Reporting the same frame again does not call onLayout. A toggle reaches onToggle only once one
 * is set.
 */
#include "state/settings.h"
#include "strip/strip_ui.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brindle;

namespace {

// dir is declared before file, so it exists when file's initializer asks it for a path. Each
// Folder is a fresh temporary directory, so no test reads another's settings.
struct Folder {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Brindle/settings.json"));
};

} // namespace

TEST(strip_ui, alignment_starts_from_the_setting_or_the_centre) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    // A new Folder and Settings for each case keep an alignment stored by one case from reaching
    // the next; a null stored value sets nothing, so "center" must come from the fallback.
    for (const Case& c :
         {Case{nullptr, "center"}, Case{"leading", "leading"}, Case{"trailing", "trailing"}}) {
        Folder folder;
        Settings settings(folder.file);
        if (c.stored)
            settings.setAlignment(QString::fromLatin1(c.stored));
        const StripUI ui(settings);
        // The streamed text names the failing case, with "-" for the case that stored nothing.
        EXPECT_EQ(QString::fromLatin1(c.expected), ui.alignment()) << (c.stored ? c.stored : "-");
    }
}

TEST(strip_ui, every_alignment_is_kept_for_the_next_launch) {
    Folder folder;
    Settings settings(folder.file);
    {
        StripUI ui(settings);
        QSignalSpy changed(&ui, &StripUI::alignmentChanged);
        ui.setAlignment(QStringLiteral("trailing"));
        ui.setAlignment(QStringLiteral("leading"));
        // Each of the two calls sets a value different from the one before, so each emits
        // alignmentChanged once.
        EXPECT_EQ(2, changed.count());
        EXPECT_EQ(QStringLiteral("leading"), settings.alignment());
    }
    // A new strip, as after a restart, stands where the last one was left.
    Settings reread(folder.file);
    // A second Settings over the same file shows the alignment reached the file, not only the
    // first Settings object.
    EXPECT_EQ(QStringLiteral("leading"), StripUI(reread).alignment());
}

TEST(strip_ui, starts_closed_floating_unscaled_and_not_laid_out) {
    Folder folder;
    Settings settings(folder.file);
    const StripUI ui(settings);
    EXPECT_FALSE(ui.open());
    EXPECT_FALSE(ui.docked());
    EXPECT_FALSE(ui.moving());
    EXPECT_DOUBLE_EQ(1.0, ui.scale());
    EXPECT_EQ(QRectF(), ui.frame());
}

TEST(strip_ui, a_reported_frame_tells_the_layout_only_when_it_moved) {
    Folder folder;
    Settings settings(folder.file);
    StripUI ui(settings);
    int layouts = 0;
    ui.onLayout = [&] { ++layouts; };
    ui.report(QRectF(10, 12, 148, 54));
    // The repeated frame is equal to the current one, so onLayout stays at one call.
    ui.report(QRectF(10, 12, 148, 54));
    EXPECT_EQ(1, layouts);
    EXPECT_EQ(QRectF(10, 12, 148, 54), ui.frame());
    // Only x moves, from 10 to 40, and that is enough for a second layout.
    ui.report(QRectF(40, 12, 148, 54));
    EXPECT_EQ(2, layouts);
    EXPECT_EQ(QRectF(40, 12, 148, 54), ui.frame());
}

TEST(strip_ui, a_click_toggles_through_the_controller) {
    Folder folder;
    Settings settings(folder.file);
    StripUI ui(settings);
    ui.toggle(); // nobody listens yet: nothing happens
    int toggles = 0;
    ui.onToggle = [&] { ++toggles; };
    // The earlier toggle, made with no listener, must not be counted once onToggle is set.
    ui.toggle();
    EXPECT_EQ(1, toggles);
}
