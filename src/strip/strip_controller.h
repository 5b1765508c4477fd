#pragma once

#include "bubble/bubble_actions.h"
#include "look/look.h"
#include "platform/clock.h"
#include "strip/dock_space.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QQuickItem;
class QScreen;

namespace brindle {

class BubbleController;
class FloatingPanel;
class Settings;
class Store;
class StripFace;
class StripHostingView;
class StripUI;

/// A screen as the strip sees it, in Qt's global coordinates (origin at the top left of the
/// primary screen, y down).
struct StripScreen {
    QScreen* screen = nullptr;
    QRectF frame;
    /// The frame without the desktop's panels.
    QRectF visible;
    /// The docks and panels on the screen, whether or not they keep windows off their room.
    std::vector<QRectF> docks = {};
    bool operator==(const StripScreen&) const = default;
};

/// The desktop's screens, the primary one first, with the docks and panels on them.
std::vector<StripScreen> desktopScreens();

/// What the strip depends on beside the store, with the real ones as defaults where there are.
struct StripSetup {
    Settings& settings;
    DockSpace& dock;
    /// The appearance; without one the strip is light.
    const Look* look = nullptr;
    Clock clock = systemNow;
    std::function<std::vector<StripScreen>()> screens = desktopScreens;
};

/// Owns the strip: its window, its view and the bubble. Puts the strip into the Dock over the
/// spacer tiles it reserves, or, where the Dock cannot hold it (always on Linux) or the user
/// turned docking off, lets it float just above the bottom panel; keeps checking that as the
/// screens change; scales the strip to the Dock's tiles; lets clicks through wherever the strip
/// draws nothing; opens and closes the bubble from the strip; and dresses both in the chosen
/// appearance. Main thread only.
class StripController : public QObject {
    Q_OBJECT
public:
    /// The strip is laid out for tiles this far apart and scaled to the Dock's pitch.
    static constexpr double referencePitch = 54;
    /// A floating strip's window: this high, and as wide as the strip and its shadow.
    static constexpr double floatingHeight = 74;

    StripController(Store& store, BubbleActions actions, StripSetup setup,
                    QObject* parent = nullptr);
    ~StripController() override;

    /// Places the strip and keeps placing it as the desktop announces changes: the screens, the
    /// work area, the docks and panels, a tiling compositor's workspaces; in bursts after the
    /// screens change. Nothing wakes it while nothing changes, but for the desktops that
    /// announce some changes to nobody (the Dock, tiling compositors' bars).
    void show();
    /// Opens the bubble over the strip, once the strip has been laid out.
    void open();
    /// Opens the bubble hung from a panel at `point` (an indicator's click) on screen `on`,
    /// within its work area `area` and off `docks`, whether or not the strip shows.
    void openAt(QPointF point, const QRectF& area, QScreen* on, const std::vector<QRectF>& docks);
    /// Closes the bubble, wherever it opened, and ends a sign-in that finished or failed.
    void close();
    /// Whether the bubble is open, over the strip or at an indicator.
    bool isOpen() const;
    /// Stops placing the strip and hides it (Brindle shows itself in the panel's tray instead);
    /// `show` brings it back.
    void hide();
    /// Whether a panel or dock stands along the bottom of the strip's screen for the strip to
    /// stand above.
    bool hasFloor() const;
    /// Opens the bubble once the strip shows and the store has left loading, trying every 0.9
    /// seconds, `tries` more times.
    void openAtLaunch(int tries);
    /// Opens and closes the bubble every 3.2 seconds (at the motion rate), for ever.
    void cycle();
    /// Stops placing, hides the strip and gives the Dock its tiles back.
    void leaveDock();
    /// Keeps the choice under "inDock" and places the strip again for it.
    void setInDock(bool on);

    /// Called each time the strip goes from floating into the Dock.
    std::function<void()> onDocked;
    /// The application menu, shown on a right click on the strip.
    void setMakeMenu(std::function<QMenu*()> makeMenu);

    /// The placement decision, run on the desktop's announcements; public for tests.
    void place();
    /// Forgets the appearance in use and works it out again (after the "look" setting changed).
    void redress();
    /// The appearance the strip and the bubble wear now; none before the strip was first shown.
    std::optional<Look::Appearance> appearance() const { return look_; }

    StripUI& ui() { return *ui_; }
    FloatingPanel& panel() { return *panel_; }
    StripHostingView& host() { return *host_; }
    /// The strip's root view; null when the view could not be made.
    QQuickItem* root() const;
    BubbleController& bubble() { return *bubble_; }
    const std::optional<DockSpace::Place>& dockPlace() const { return dockPlace_; }
    /// The screen the strip goes on now.
    std::optional<StripScreen> screen() const;
    /// The drawn strip on screen, in Qt's global coordinates; empty before it was laid out.
    QRectF stripOnScreen() const;
    /// The band the strip reserves at the screen's bottom edge, where it stands alone there;
    /// empty for none.
    QRect reservedBand() const { return band_; }

signals:
    /// A screen, a panel or a dock changed: where Brindle may show could be another place now.
    /// Heard while the strip is hidden too.
    void desktopChanged();

private:
    /// Keeps looking at the Dock, which announces nothing, while `on`.
    void checkDock(bool on);
    void dock(const DockSpace::Place& place);
    void floatAboveBottom();
    /// Where the floating strip's window ends below: at the top of the highest dock or panel
    /// along the bottom of `on`, else at the bottom of the visible frame.
    double floorOf(const StripScreen& on) const;
    /// Where the strip stands alone at the screen's bottom edge (no panel or dock beneath it),
    /// reserves the band from a gap above it to the edge, as a panel reserves its room; gives
    /// it back anywhere else.
    void standAlone(const std::optional<StripScreen>& on, double floor);
    void fitWindow();
    void follow(double seconds);
    void trackPointer(bool on);
    void pointerMoved();
    void fit(double scale);
    void reopen();
    void dress();
    void showBubble();
    void setPlaced(const QRectF& frame);
    /// A rectangle of the Dock's bottom-left geometry in Qt's global coordinates.
    QRectF fromDock(const QRectF& rect) const;
    double fromDockY(double y) const;
    void watchScreen(QScreen* screen);
    void screensChanged();

    Store& store_;
    StripSetup setup_;
    std::unique_ptr<StripUI> ui_;
    std::unique_ptr<StripFace> face_;
    std::unique_ptr<FloatingPanel> panel_;
    StripHostingView* host_ = nullptr; // the panel's
    std::unique_ptr<BubbleController> bubble_;
    QTimer dockCheck_;
    QTimer tilingCheck_;
    QTimer burstTimer_;
    // Places the strip once, shortly after a dock or panel announced a change.
    QTimer dockTimer_;
    /// Where the strip is laid out on screen: the Dock's tiles, or the screen's width above the
    /// bottom panels. A floating strip's window is the part of it around the strip.
    QRectF placed_;
    /// The window's left edge within `placed_`.
    double windowLeft_ = 0;
    std::optional<DockSpace::Place> dockPlace_;
    /// The band the strip reserves at the screen's bottom edge; empty for none.
    QRect band_;
    // The band last given back, until the work area no longer leaves it out: the window manager
    // takes a moment to hear of it, and until then it is no panel either.
    mutable QRect released_;
    Instant burstUntil_;
    Instant lastReserve_;
    std::optional<Look::Appearance> look_;
    Instant dressed_;
    bool tracking_ = false;
    bool watching_ = false;
    // Placing stopped for good: the program is leaving.
    bool left_ = false;
    // Hidden by `hide`: nothing places the strip until `show`.
    bool hidden_ = false;
};

} // namespace brindle
