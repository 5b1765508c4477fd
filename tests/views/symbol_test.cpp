/*
 * Checks the symbol set the views draw from. Each name the strip and the bubble use must resolve
 * through Symbols and render red ink inside its 24-point square. The resource folder must hold
 * exactly those drawings, each readable. Unknown or malformed names must give nothing. readDrawing
 * must join a drawing's path data only for a 24 by 24 viewBox.
 */
#include "support/quick_scene.h"
#include "views/symbols.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brindle {
namespace {

// Every symbol the strip and the bubble name.
const char* const usedNames[] = {
    "bolt.slash.fill", "exclamationmark",       "clock.fill", "pause.fill", "chevron.left",
    "chevron.right",   "checkmark.circle.fill", "ellipsis",   "plus"};

class symbol_view : public testing::TestWithParam<const char*> {};

TEST_P(symbol_view, draws_every_symbol_the_views_name) {
    const QString name = QString::fromLatin1(GetParam());
    // Symbols::has must agree with the name list, and the QML Symbol must report found for the
    // same name.
    EXPECT_TRUE(Symbols::has(name));
    test::QuickScene scene(QSize(40, 40));
    QQuickItem* symbol =
        scene.make(QStringLiteral("Symbol { name: \"%1\"; size: 24; color: Theme.red }").arg(name));
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(symbol->property("found").toBool());
    const QImage image = scene.grab();
    int inked = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x)
            inked += test::near(scene.color("red"), image.pixelColor(x, y), 12) ? 1 : 0;
    }
    // Each drawing covers a good part of its square (the three dots of the ellipsis least), and
    // nothing outside it.
    EXPECT_GE(inked, 16);
    // The column at x 30 below the square must stay white: the drawing does not spill past its
    // size.
    for (int y = 24; y < 40; ++y)
        EXPECT_EQ(QColor(Qt::white), image.pixelColor(30, y));
}

INSTANTIATE_TEST_SUITE_P(names, symbol_view, testing::ValuesIn(usedNames));

TEST(symbols, every_shipped_drawing_follows_the_rules) {
    const QStringList files = QDir(QStringLiteral(":/symbols")).entryList(QDir::Files);
    // The shipped folder must hold one file per used name and no more, so an extra or unused
    // drawing fails here.
    EXPECT_EQ(std::size(usedNames), static_cast<size_t>(files.size()));
    for (const QString& file : files)
        EXPECT_FALSE(Symbols::readDrawing(":/symbols/" + file).isEmpty()) << file.toStdString();
}

TEST(symbols, have_nothing_for_unknown_or_malformed_names) {
    // The lookup rejects a wrong case, a trailing slash and parent steps as well as unknown names.
    // A Symbol given such a name reports found false rather than failing to load.
    for (const char* name : {"star.fill", "", "Chevron.left", "../logos/claude", "plus/"})
        EXPECT_TRUE(Symbols::path(QString::fromLatin1(name)).isEmpty()) << name;
    test::QuickScene scene;
    QQuickItem* symbol = scene.make(QStringLiteral("Symbol { name: \"star.fill\" }"));
    ASSERT_TRUE(symbol);
    EXPECT_FALSE(symbol->property("found").toBool());
}

TEST(symbols, read_the_outlines_of_a_drawing_and_refuse_other_grids) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto write = [&](const char* name, const char* text) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    // The d attributes of all path elements are trimmed and joined with single spaces. A 16 grid,
    // an empty d, unparsable XML and a missing file each give an empty string.
    EXPECT_EQ("M1 1 L2 2 Z M5 5 L6 6 Z",
              Symbols::readDrawing(write("good.svg", R"(<svg viewBox="0 0 24 24">
                  <path d="M1 1 L2 2 Z"/><path d=" M5 5 L6 6 Z "/></svg>)"))
                  .toStdString());
    EXPECT_TRUE(Symbols::readDrawing(write("grid.svg", R"(<svg viewBox="0 0 16 16">
                  <path d="M1 1 L2 2 Z"/></svg>)"))
                    .isEmpty());
    EXPECT_TRUE(Symbols::readDrawing(write("empty.svg", R"(<svg viewBox="0 0 24 24">
                  <path d=""/></svg>)"))
                    .isEmpty());
    EXPECT_TRUE(
        Symbols::readDrawing(write("broken.svg", R"(<svg viewBox="0 0 24 24"><path)")).isEmpty());
    EXPECT_TRUE(Symbols::readDrawing(folder.filePath("missing.svg")).isEmpty());
}

} // namespace
} // namespace brindle
