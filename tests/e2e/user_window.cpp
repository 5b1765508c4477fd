// The window a person works in, for the end-to-end tests under a real window manager:
//
//   e2e_user_window X Y WIDTH HEIGHT [maximised] [bare]
//
// An ordinary window that asks for that frame (or to be maximised, and with "bare" for no title
// bar, whose look changes as the focus comes and goes), prints "ready" once it shows,
// "press X Y" (global coordinates) for every mouse press and "key TEXT" for every key typed into
// it.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QSet>
#include <cstdio>
#include <cstdlib>

namespace {

class Window : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(200, 120, 40));
    }
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !ready_) {
            ready_ = true;
            say("ready");
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        std::printf("press %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!event->text().isEmpty())
            say("key " + event->text().toUtf8());
    }

private:
    static void say(const QByteArray& line) {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
    bool ready_ = false;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList words = app.arguments().mid(5);
    if (argc < 5 || !QSet<QString>{QStringLiteral("maximised"), QStringLiteral("bare")}.contains(
                        QSet<QString>(words.begin(), words.end()))) {
        std::fprintf(stderr, "usage: e2e_user_window X Y WIDTH HEIGHT [maximised] [bare]\n");
        return 2;
    }
    Window window;
    window.setTitle(QStringLiteral("Work"));
    window.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                       std::atoi(argv[4]));
    if (words.contains(QStringLiteral("bare")))
        window.setFlag(Qt::FramelessWindowHint);
    if (words.contains(QStringLiteral("maximised")))
        window.showMaximized();
    else
        window.show();
    return QGuiApplication::exec();
}
