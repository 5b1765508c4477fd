// A stand-in desktop for the end-to-end tests, on an X server without a window manager:
//
//   e2e_fake_desktop PANEL_HEIGHT
//
// It sets the work area that a bottom panel of that height would leave (_NET_WORKAREA on the
// root window, as a window manager does), covers the screen with a plain window beneath
// everything mapped later, prints "ready" once that window shows, "press X Y" (global
// coordinates) for every mouse press that reaches it and "wheel X Y" for every turn of the wheel.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Through the application's own connection: the property lives as long as the X server does
// not reset, which it does when its last client leaves.
bool setWorkArea(int panel) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_WORKAREA";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return false;
    const uint32_t area[4] = {0, 0, screen->width_in_pixels,
                              static_cast<uint32_t>(screen->height_in_pixels - panel)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_CARDINAL, 32,
                        4, area);
    free(atom);
    xcb_flush(c);
    return true;
}

class Desktop : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 90, 140));
    }
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !ready_) {
            ready_ = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        std::printf("press %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        std::printf("wheel %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    }

private:
    bool ready_ = false;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2 || !setWorkArea(std::atoi(argv[1]))) {
        std::fprintf(stderr, "usage: e2e_fake_desktop PANEL_HEIGHT (on an X server)\n");
        return 2;
    }
    Desktop desktop;
    desktop.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    return QGuiApplication::exec();
}
