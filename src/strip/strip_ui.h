#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <functional>

class QWindow;

namespace brindle {

class Settings;

/// The state the strip's window and the strip's view share: whether the bubble is open, whether
/// the strip sits in the Dock, where a floating strip stands, the content's scale, the drawn
/// strip's frame as the view reports it, and whether the user is dragging it. Every assignment of
/// a property emits its signal. Main thread only.
class StripUI : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The strip's controller owns its state.")
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(bool docked READ docked WRITE setDocked NOTIFY dockedChanged)
    Q_PROPERTY(QString alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(QRectF frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(QRectF badge READ badge WRITE setBadge NOTIFY badgeChanged)
    Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged)
    Q_PROPERTY(double pointer READ pointer NOTIFY pointerMoved)
    Q_PROPERTY(double pointerVelocity READ pointerVelocity NOTIFY pointerMoved)
    Q_PROPERTY(double pressedAt READ pressedAt NOTIFY pointerMoved)
public:
    /// The alignment starts as the setting "alignment" ("center" when absent); every assignment
    /// is written back to it.
    explicit StripUI(Settings& settings, QObject* parent = nullptr);

    /// The bubble is open.
    bool open() const { return open_; }
    void setOpen(bool open);
    /// The strip is in the Dock.
    bool docked() const { return docked_; }
    void setDocked(bool docked);
    /// Where a floating strip stands: "leading", "center" or "trailing".
    QString alignment() const { return alignment_; }
    void setAlignment(const QString& alignment);
    /// The user picked `alignment` from the menu: assigned as by `setAlignment`, then
    /// `alignmentPicked` tells the view to glide there from where the strip stood.
    void pickAlignment(const QString& alignment);
    /// The content's scale: the Dock's pitch divided by 54 when docked, 1 when floating.
    double scale() const { return scale_; }
    void setScale(double scale);
    /// The drawn strip in the hosting view's coordinates; all zero until the view laid it out.
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    /// The badge's disc in the hosting view's coordinates, empty without one: it stands out of
    /// the strip's corner, so the window's shape takes it in too.
    QRectF badge() const { return badge_; }
    void setBadge(const QRectF& badge);
    /// The user drags a floating strip.
    bool moving() const { return moving_; }
    void setMoving(bool moving);

    /// Where the pointer was across the screen at the last press, move or release of a button
    /// over the window that `watch` was given, and how fast it went sideways (points per
    /// second). A drag reads these rather than positions within the window, because the window
    /// moves along with the strip it drags.
    double pointer() const { return pointer_; }
    double pointerVelocity() const { return velocity_; }
    /// Where across the screen the button went down last.
    double pressedAt() const { return pressedAt_; }
    /// Follows the pointer over `window` from now on.
    void watch(QWindow* window);

    /// Called by the view when the strip is clicked.
    std::function<void()> onToggle;
    /// Called by the view when the strip's frame changed.
    std::function<void()> onLayout;

    /// The strip was clicked.
    Q_INVOKABLE void toggle();
    /// The view laid the strip out at `frame`: when that differs from `frame`, assigns it and
    /// tells `onLayout`.
    Q_INVOKABLE void report(const QRectF& frame);

signals:
    void openChanged();
    void dockedChanged();
    void alignmentChanged();
    /// After `pickAlignment`, with the alignment the strip stood at before.
    void alignmentPicked(const QString& from);
    void scaleChanged();
    void frameChanged();
    void badgeChanged();
    void movingChanged();
    void pointerMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Settings& settings_;
    bool open_ = false;
    bool docked_ = false;
    QString alignment_;
    double scale_ = 1.0;
    QRectF frame_;
    QRectF badge_;
    bool moving_ = false;
    double pointer_ = 0;
    double velocity_ = 0;
    double pressedAt_ = 0;
    quint64 pointerTime_ = 0;
};

} // namespace brindle
