#pragma once

#include <QImage>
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

// What a person sees on a real desktop session: the program started as the session starts its
// programs, under the desktop's own window manager and beside its own panels.
class RealDesktop {
public:
    static constexpr int width = 1600;
    static constexpr int height = 900;

    RealDesktop();
    ~RealDesktop();

    // Runs `command` in the session and keeps it running until the end; its output is kept.
    QProcess& run(const QStringList& command);
    // The same in `within` (a nested session's) rather than the session's own environment.
    QProcess& run(const QStringList& command, const QProcessEnvironment& within);
    // The output of a short command run in the session.
    QString ask(const QStringList& command);
    QString ask(const QStringList& command, const QProcessEnvironment& within);
    // Waits until `done` holds, letting events through; false after `ms`.
    // How long a wait holds out before it fails, in milliseconds: a whole desktop session starts
    // and draws beside builds and other X servers, which may slow each step tenfold.
    static constexpr int patience = 60000;
    static bool waitUntil(const std::function<bool()>& done, int ms = patience);
    // Whether every program is installed.
    static bool installed(const QStringList& programs);

    // The picture on screen, as grabbed by `grabber` (a command that writes a PNG to stdout).
    QImage screen();
    // The picture once nothing moves inside `within` any more (a desktop fades its wallpaper
    // in as it starts).
    QImage stillScreen(const QRect& within);
    // The box around every pixel of `within` that differs clearly between the two pictures; a
    // faint shadow does not count.
    static QRect changed(const QImage& before, const QImage& after, const QRect& within);
    // Waits until the screen shows something new inside `within` and holds still; the box of
    // what changed against `before`.
    QRect settledChange(const QImage& before, const QRect& within);

    // Keeps `picture` as NAME.png in the folder BRINDLE_E2E_PICTURES names, if any, for a person
    // to look at.
    static void keep(const QImage& picture, const QString& name);

    // Where the session's programs write their complaints.
    QString log() const { return scratch.filePath(QStringLiteral("session.log")); }

    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList grabber;

protected:
    // Ends what runs in the session, the last started first: the program, the panels, then
    // the window manager.
    void stop();

private:
    std::vector<std::unique_ptr<QProcess>> running_;
};

// The same on an X server: its docks and the program's windows.
class XDesktop : public RealDesktop {
public:
    // Starts Xvfb at the session's size; false when it did not come up.
    bool startServer();
    ~XDesktop();

    struct Window {
        QString id;
        QRect frame;
    };
    // The windows of type _NET_WM_WINDOW_TYPE_DOCK that show, by their frames.
    std::vector<QRect> docks();
    // Whether `count` panels show and have laid themselves out: their frames, the work area they
    // leave and what they draw hold still from one look to the next for a few looks running
    // (Plasma sizes its panel and reserves its room some seconds after its window shows, later
    // still on a busy machine).
    bool panelsLaidOut(std::size_t count);
    // Whether a window manager has announced itself.
    bool managed();
    // The program's windows that show.
    std::vector<Window> brindleWindows();
    // A property of a window as xprop prints it.
    QString property(const QString& id, const QString& name);

    void click(QPoint at, int button = 1);
    void key(const QString& name);

private:
    std::unique_ptr<QProcess> server_;
};

} // namespace brindle::test
