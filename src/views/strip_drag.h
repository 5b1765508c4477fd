#pragma once

#include "motion/spring.h"
#include "strip/strip_ui.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace brindle {

/// Where a floating strip stands across its window, and the user's sideways drag of it: the drag
/// gives less and less beyond the edges, and on release the strip snaps to the resting position
/// ("leading", "center", "trailing") nearest to where the drag's momentum would carry it. The
/// result is `x`, the strip's left edge in the view's coordinates.
///
/// Sizes are in the strip's layout coordinates: `width` is the window's, `stripWidth` the
/// strip's, and `ui.frame` where the strip was drawn last.
class StripDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brindle::StripUI* ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double stripWidth READ stripWidth WRITE setStripWidth NOTIFY stripWidthChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double x READ x NOTIFY xChanged)
    Q_PROPERTY(double drag READ drag NOTIFY xChanged)
public:
    /// The gap between a resting strip and the window's edge.
    static constexpr double margin = 12;
    /// How far ahead the drag's momentum is projected, in seconds of its release velocity.
    static constexpr double projection = 0.25;
    /// The settling spring after a flick: mass 1, stiffness 247, damping 25.
    static constexpr double stiffness = 247;
    static constexpr double friction = 25;
    /// The cap on the flick's velocity handed to that spring, in distances per second.
    static constexpr double maxLaunch = 30;

    explicit StripDrag(QObject* parent = nullptr);

    StripUI* ui() const { return ui_; }
    void setUi(StripUI* ui);
    double width() const { return width_; }
    void setWidth(double width);
    double stripWidth() const { return stripWidth_; }
    void setStripWidth(double stripWidth);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);

    /// The strip's left edge: its resting position, the drag, and what is left of the snap.
    double x() const;
    /// The horizontal drag offset; 0 at rest.
    double drag() const { return drag_; }

    /// The drag moved to `translation` from where it began. The first change with the bubble
    /// open closes it.
    Q_INVOKABLE void change(double translation);
    /// The drag ended at `translation` with `velocity` (points per second): snaps to the nearest
    /// resting position and keeps it as the alignment.
    Q_INVOKABLE void end(double translation, double velocity);

    /// The resting position of `alignment` ("leading", "trailing", anything else the centre).
    static double rest(const QString& alignment, double width, double stripWidth);
    /// The resting position nearest to `x`; the first of equals in the order leading, center,
    /// trailing.
    static QString nearest(double x, double width, double stripWidth);
    /// The drag offset shown for a drag of `x`: `x` while the strip stays 12 points inside the
    /// window, a rubber band that gives less and less beyond. `frame` is where the strip stands
    /// with the current offset `drag`.
    static double resisted(double x, double width, const QRectF& frame, double drag);

signals:
    void uiChanged();
    void widthChanged();
    void stripWidthChanged();
    void reduceMotionChanged();
    void xChanged();

private:
    void step();
    // The user picked another place from the menu, leaving `from`: the strip glides there.
    void glide(const QString& from);
    void settle(double from, double velocity, double response, double damping);

    QPointer<StripUI> ui_;
    double width_ = 0;
    double stripWidth_ = 0;
    bool reduceMotion_ = false;
    double drag_ = 0;
    // What is left of the snap: the strip stands this far from its resting position.
    double settle_ = 0;
    Spring spring_;
    bool easing_ = false; // the snap eases out instead of springing
    double from_ = 0;
    double started_ = 0;
    double last_ = 0;
    QTimer frames_;
};

} // namespace brindle
