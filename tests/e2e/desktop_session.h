#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace brindle::test {

// The real program on a real X server (Xvfb, no window manager) beside a stand-in desktop with a
// 48-pixel bottom panel, driven with xdotool as a user would drive it.
class DesktopSession : public testing::Test {
public:
    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;
    static constexpr int panel = 48;
    static constexpr int panelTop = screenHeight - panel;
    // A point in the middle of the strip's height: it stands 8 pixels above the panel, 54 high.
    static constexpr int stripY = panelTop - 8 - 27;
    static constexpr QPoint centre{screenWidth / 2, stripY};
    // Inside a strip at "trailing".
    static constexpr QPoint right{screenWidth - 12 - 40, stripY};
    // Left of a centred strip.
    static constexpr QPoint left{60, stripY};

    // How long a wait holds out before it fails, in milliseconds: many times what any step
    // takes on a quiet machine, as the suite runs beside builds, other X servers and desktop
    // sessions that may slow each step tenfold. The test case's own time limit stands behind it.
    static constexpr int patience = 60000;

    // Waits until `done` holds, letting events through; false after `ms`.
    static bool waitUntil(const std::function<bool()>& done, int ms = patience);

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Reads what the desktop printed; true once it is ready.
    bool readDesktop();
    // The presses the desktop received, in order.
    std::vector<QPoint> presses() { return received("press"); }
    // Where the desktop received turns of the wheel, in order.
    std::vector<QPoint> wheels() { return received("wheel"); }

    QString xdotool(const QStringList& arguments);
    void start(const QStringList& arguments = {QStringLiteral("--demo"), QStringLiteral("ok")});
    void start(const QString& program, const QStringList& arguments);

    // The visible windows of the program, by their frames on screen.
    std::vector<QRect> windows();
    // The strip's window once it shows: its frame on screen. (The lowest of the windows.)
    std::optional<QRect> stripWindow();

    void click(QPoint at, int button = 1);
    void press(QPoint at, const QString& key);
    // Clicks at `taken`, then at `free`: true when the desktop saw only the second click, so
    // the program took the first and let the second through.
    bool takesOnlyTheFirst(QPoint taken, QPoint free);
    // Waits until the strip takes presses at `at`. It lets every press through until its first
    // layout, so a click sent the moment its window maps may reach the desktop instead.
    bool waitForStripAt(QPoint at);

    // Ends the program with SIGTERM; its exit status, or -1 when it crashed or hung.
    int terminate();
    // The strip's place in the settings.
    QString alignment() const;

    // The places of the desktop's lines of one kind ("press" or "wheel").
    std::vector<QPoint> received(const QByteArray& kind);

    static inline QProcess* server = nullptr;
    static inline QString display;

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess desktop;
    QByteArray output;
    std::unique_ptr<QProcess> brindle;
};

} // namespace brindle::test
