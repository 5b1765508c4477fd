#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

namespace brindle {

/// Reports every mouse-button press anywhere on an X display without taking it from the window it
/// lands on, and, when asked, every press of Escape whichever window has the keyboard: XInput 2
/// raw events, selected on the root window through a connection of its own and read with a
/// socket notifier on the main thread. Nothing is connected while it is stopped.
class ClickMonitor : public QObject {
    Q_OBJECT
public:
    /// `display` is an X display name such as ":1"; empty means $DISPLAY.
    explicit ClickMonitor(QByteArray display = {}, QObject* parent = nullptr);
    ~ClickMonitor() override;

    /// Called on the main thread with the X button number (1 left, 2 middle, 3 right, 4 to 7 the
    /// wheel) and the pointer's position on the root window in device pixels.
    std::function<void(int button, QPoint position)> onPress;
    /// When set as it starts, called on the main thread for each press of a key that the
    /// display's keyboard map makes Escape. Other keys are not looked at.
    std::function<void()> onEscape;

    /// Connects and starts listening; false when the display cannot be reached or has no
    /// XInput 2.2. Does nothing when already running.
    bool start();
    /// Stops listening and drops the connection.
    void stop();
    bool running() const;

private:
    void read();

    struct Connection;
    QByteArray display_;
    std::unique_ptr<Connection> connection_;
};

} // namespace brindle
