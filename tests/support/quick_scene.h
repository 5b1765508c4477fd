#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <string>

namespace brindle::test {

/// An engine with the Brindle module and an offscreen window to put its views in.
class QuickScene {
public:
    /// A window of the given size, white in light mode and near black in dark mode.
    explicit QuickScene(QSize size = {200, 120}, bool dark = false);
    ~QuickScene();

    /// Makes one object from `qml` (its text alone: QtQuick, QtQuick.Templates as T and Brindle
    /// are imported) and places it in the window at (0, 0). Fails the test on errors.
    QQuickItem* make(const QString& qml);
    /// Renders the window and returns its pixels.
    QImage grab();
    /// The first descendant of `item` with this object name.
    static QQuickItem* child(QQuickItem* item, const char* objectName);

    QObject* theme() const { return theme_; }
    /// The colour the theme gives a role ("primary", "red", …).
    QColor color(const char* role) const;
    /// The colour the theme gives text in a role: the accents' text shades, the others as they
    /// are.
    QColor ink(const std::string& role) const;
    QQuickWindow& window() { return window_; }
    QQmlEngine& engine() { return engine_; }

private:
    QQmlEngine engine_;
    QQuickWindow window_;
    QObject* theme_ = nullptr;
};

/// The name assistive technology reads for the view.
QString spokenName(QQuickItem* item);

/// Whether two colours differ by at most `tolerance` in each channel, alpha included.
bool near(QColor a, QColor b, int tolerance = 6);
/// `c` with its alpha multiplied by `share`.
QColor faded(QColor c, double share);
/// The colour `c` shows drawn over an opaque `background`.
QColor over(QColor c, QColor background);

} // namespace brindle::test
