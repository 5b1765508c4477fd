/*
 * Reads and rewrites the Dock's tile preferences and works out where the trailing spacer run sits
 * on screen. Tile arrays come through items(), which caches each key until fresh() sees 30 seconds
 * pass or a rewrite clears it; ours() then marks the trailing run of spacer tiles. reserve(),
 * unreserve() and releaseOldPlace() edit those arrays and store them back through the host, and
 * write() also restarts the Dock. locate() asks reported() for the accessibility tree's frames
 * when the host is trusted, and otherwise layout(), which estimates the place from CoreDock's bar
 * rectangle and keeps it per bar. Every frame is flipped from the host's top-left coordinates
 * using the first screen's height.
 */
#include "strip/dock_space.h"

#include "core/dock_layout.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <set>

namespace brindle {

namespace {

using nlohmann::json;

// The two tile-array keys, the tile type the own run is built from, and the accessibility subrole
// a spacer item reports.
constexpr auto kApps = "persistent-apps";
constexpr auto kOthers = "persistent-others";
constexpr auto kSpacer = "spacer-tile";
constexpr auto kSpacerItem = "AXSpacerDockItem";
// How long an unanswered accessibility request may keep the main thread.
constexpr double kMessagingTimeout = 0.25;
// How long preference reads, the guest count and the estimate are trusted.
constexpr double kCacheSeconds = 30;
// A Dock younger than this may still be starting up from the last rewrite.
constexpr double kSettleSeconds = 5;
// The tile pitch the strip is drawn for.
constexpr double kReferencePitch = 54;

// Null both for a missing key and for a value that is no object, so lookups can chain through
// nested dictionaries without type checks.
const json* member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* tileType(const json& tile) {
    const json* type = member(tile, "tile-type");
    return type && type->is_string() ? type->get_ptr<const std::string*>() : nullptr;
}

// Matches "small-spacer-tile" as well as "spacer-tile", so ours() counts small spacers as part of
// the run.
bool endsInSpacer(const json& tile) {
    const std::string* type = tileType(tile);
    return type && type->ends_with(kSpacer);
}

// A small spacer counts as half a tile: a run of spacer, small spacer, spacer weighs 2.5.
double weight(const json& tile) {
    const std::string* type = tileType(tile);
    return type && *type == "small-spacer-tile" ? 0.5 : 1.0;
}

template <typename It> double weight(It first, It last) {
    double sum = 0;
    for (; first != last; ++first)
        sum += weight(*first);
    return sum;
}

// isReserved() checks for exactly this type, so every tile reserve() adds passes that check.
json ownTile() {
    return {{"tile-data", json::object()}, {"tile-type", kSpacer}};
}

// An array whose elements are all dictionaries; anything else reads as none.
DockSpace::Tiles tiles(const json* value) {
    // One non-object element discards the whole array rather than being skipped.
    if (!value || !value->is_array())
        return {};
    if (!std::all_of(value->begin(), value->end(), [](const json& t) { return t.is_object(); }))
        return {};
    return {value->begin(), value->end()};
}

// The last component of a URL's path, decoded ("file:///Applications/Safari.app/" →
// "Safari.app").
std::optional<std::string> lastPathComponent(const std::string& text) {
    // A bare "/" stays "/" after the trim, leaves an empty last component and gives none.
    const QUrl url(QString::fromStdString(text));
    if (text.empty() || !url.isValid())
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (last.isEmpty())
        return std::nullopt;
    return last.toStdString();
}

// An application tile's bundle name ("Finder.app").
std::optional<std::string> appName(const json& tile) {
    // Follows tile-data, file-data, _CFURLString; any missing or non-string link gives none.
    const json* data = member(tile, "tile-data");
    const json* file = data ? member(*data, "file-data") : nullptr;
    const json* url = file ? member(*file, "_CFURLString") : nullptr;
    if (!url || !url->is_string())
        return std::nullopt;
    return lastPathComponent(url->get<std::string>());
}

std::optional<std::string> text(const DockHost::Attribute& value) {
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    return std::nullopt;
}

double maxY(const QRectF& r) {
    return r.y() + r.height();
}
double midY(const QRectF& r) {
    return r.y() + r.height() / 2;
}

// Compares every coordinate exactly, so any movement of the bar yields a new estimate.
bool exactlyEqual(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

// The resolved value is kept even when it tests false, so a missing call is looked up only once.
const DockHost::GetRect& CoreDock::getRect() {
    if (!getRect_)
        getRect_ = host_.resolveGetRect();
    return *getRect_;
}

const DockHost::GetHides& CoreDock::getHides() {
    if (!getHides_)
        getHides_ = host_.resolveGetHides();
    return *getHides_;
}

std::optional<QRectF> CoreDock::rect() {
    const auto& get = getRect();
    if (!get)
        return std::nullopt;
    const std::vector<QRectF> screens = host_.screens();
    if (screens.empty())
        return std::nullopt;
    const QRectF r = get();
    if (!(r.width() > 0 && r.height() > 0))
        return std::nullopt;
    // Flips to bottom-left origin: with a 1080-high first screen, a bar at y 1010 of height 70
    // becomes y 0.
    return QRectF(r.x(), screens.front().height() - maxY(r), r.width(), r.height());
}

// Minus infinity makes the first fresh() clear the caches and start the 30-second period.
DockSpace::DockSpace(DockHost& host, Clock clock)
    : host_(host), clock_(std::move(clock)), coreDock_(host),
      cachedAt_(-std::numeric_limits<double>::infinity()) {}

bool DockSpace::isHorizontal() {
    if (!host_.hasDock())
        return false;
    const auto prefs = suite();
    const json* orientation = prefs ? member(*prefs, "orientation") : nullptr;
    // An absent or unreadable orientation counts as the bottom; "left" or "right" does not.
    if (!orientation || !orientation->is_string())
        return true;
    return orientation->get<std::string>() == "bottom";
}

bool DockSpace::canHold() {
    if (!isHorizontal())
        return false;
    if (host_.isTrusted())
        return true;
    // Without accessibility the place is estimated, which needs the bar call and a Dock that does
    // not hide (an unresolved hide call counts as not hiding).
    if (!coreDock_.getRect())
        return false;
    const auto& hides = coreDock_.getHides();
    return !hides || hides() == 0;
}

bool DockSpace::isReserved() {
    const Tiles others = items(kOthers);
    const Range run = ours(others);
    // A run containing a small spacer fails this, so reserve() replaces it with three plain
    // spacers.
    return run.size() == 3 &&
           std::all_of(others.begin() + run.lower, others.end(), [](const json& tile) {
               const std::string* type = tileType(tile);
               return type && *type == kSpacer;
           });
}

bool DockSpace::isSettled() {
    const auto pid = host_.dockProcess();
    if (!pid)
        return false;
    const auto start = host_.processStart(*pid);
    // A Dock whose start time cannot be read counts as settled.
    if (!start)
        return true;
    return clock_() - *start > kSettleSeconds;
}

void DockSpace::reserve() {
    // An already reserved run is left alone, so no restart happens.
    if (isReserved())
        return;
    Tiles others = items(kOthers);
    // The run is taken over as a whole, whatever it holds, rather than extended.
    others.erase(others.begin() + ours(others).lower, others.end());
    others.insert(others.end(), 3, ownTile());
    write(others);
}

void DockSpace::unreserve() {
    Tiles others = items(kOthers);
    const Range run = ours(others);
    // No run means no write and no restart.
    if (run.empty())
        return;
    others.erase(others.begin() + run.lower, others.end());
    write(others);
}

void DockSpace::releaseOldPlace() {
    Tiles apps = items(kApps);
    // Only the leading run of spacers is dropped; spacers further on stay.
    const auto leading = std::find_if_not(apps.begin(), apps.end(), endsInSpacer);
    if (leading == apps.begin())
        return;
    apps.erase(apps.begin(), leading);
    host_.setPreference(kApps, json(apps));
    host_.synchronize();
    // The stored array changed behind the cache, so it is read again next time.
    clearCaches();
}

std::optional<DockSpace::Place> DockSpace::locate() {
    if (!isHorizontal())
        return std::nullopt;
    if (host_.isTrusted())
        return reported();
    // Called first so an estimate older than the cache period is dropped before the bar is
    // compared.
    fresh();
    const auto bar = coreDock_.rect();
    if (!bar)
        return std::nullopt;
    // An unmoved Dock costs one private call: the estimate is kept per bar rectangle.
    if (lastPlace_ && exactlyEqual(lastPlace_->bar, *bar))
        return lastPlace_->place;
    auto place = layout(*bar);
    // An absent place is kept too, so a bar that yields nothing is not recomputed while unchanged.
    lastPlace_ = Estimate{*bar, place};
    return place;
}

void DockSpace::fresh() {
    const Instant now = clock_();
    if (now - cachedAt_ > kCacheSeconds) {
        clearCaches();
        cachedAt_ = now;
    }
}

void DockSpace::clearCaches() {
    cached_.clear();
    cachedGuests_.reset();
    lastPlace_.reset();
}

DockSpace::Tiles DockSpace::items(const std::string& key) {
    fresh();
    if (const auto it = cached_.find(key); it != cached_.end())
        return it->second;
    // An empty or malformed array is cached like any other, until the next clear.
    host_.synchronize();
    const json value = host_.preference(key);
    Tiles result = tiles(&value);
    cached_[key] = result;
    return result;
}

DockSpace::Range DockSpace::ours(const Tiles& items) {
    std::size_t first = items.size();
    // [app, spacer, small-spacer] gives {1, 3}; an array with no trailing spacer gives an empty
    // {n, n}.
    while (first > 0 && endsInSpacer(items[first - 1]))
        --first;
    return {first, items.size()};
}

void DockSpace::write(const Tiles& items) {
    // Caches are dropped on both sides of the rewrite and restart, so the next read goes back to
    // the host.
    clearCaches();
    host_.setPreference(kOthers, json(items));
    host_.synchronize();
    host_.restartDock();
    clearCaches();
}

std::optional<DockSpace::Place> DockSpace::reported() {
    const auto pid = host_.dockProcess();
    if (!pid)
        return std::nullopt;
    const DockHost::Element app = host_.application(*pid);
    // Bounds each accessibility request on the Dock so an unresponsive Dock cannot hold the main
    // thread long.
    host_.setMessagingTimeout(app, kMessagingTimeout);

    std::optional<DockHost::Element> list;
    for (const auto& child : children(app)) {
        if (text(host_.attribute(child, "AXRole")) == "AXList") {
            list = child;
            break;
        }
    }
    if (!list)
        return std::nullopt;
    // The Dock's items in screen order.
    const std::vector<DockHost::Element> shown = children(*list);

    // The run is matched on screen by its length in the preferences: the last n spacer items
    // shown.
    const std::size_t n = ours(items(kOthers)).size();
    if (n < 1)
        return std::nullopt;
    const auto isSpacer = [&](const DockHost::Element& item) {
        return text(host_.attribute(item, "AXSubrole")) == kSpacerItem;
    };
    const auto lastSpacer = std::find_if(shown.rbegin(), shown.rend(), isSpacer);
    if (lastSpacer == shown.rend())
        return std::nullopt;
    // Converts the reverse iterator to a forward index: with 10 items and the last one a spacer,
    // this is 10 − 0 − 1 = 9.
    const std::size_t last = static_cast<std::size_t>(shown.rend() - lastSpacer) - 1;
    if (last + 1 < n)
        return std::nullopt;
    // With n 3 and last 9, items 7 to 9 must all be spacers.
    const std::size_t first = last + 1 - n;
    if (!std::all_of(shown.begin() + first, shown.begin() + last + 1, isSpacer))
        return std::nullopt;

    const auto firstFrame = frame(shown[first]);
    const auto lastFrame = frame(shown[last]);
    const auto listFrame = frame(*list);
    const auto itemFrame = frame(shown.front());
    if (!firstFrame || !lastFrame || !listFrame || !itemFrame)
        return std::nullopt;
    // The first shown item's width serves as the pitch; 8 points or less is taken as a bad
    // reading.
    const double p = itemFrame->width();
    if (p <= 8)
        return std::nullopt;

    const QRectF u = firstFrame->united(*lastFrame);
    const std::vector<QRectF> screens = host_.screens();
    // The run must lie on some screen, allowing 2 points above and below.
    if (std::none_of(screens.begin(), screens.end(),
                     [&](const QRectF& s) { return s.adjusted(0, -2, 0, 2).contains(u); }))
        return std::nullopt;

    // The spacers' frames stand a little above the icons' baseline.
    const double d = p * 5 / kReferencePitch;
    return Place{u.translated(0, -d), p, maxY(*listFrame) - d - 2, *listFrame};
}

std::optional<DockSpace::Place> DockSpace::layout(const QRectF& bar) {
    // A hiding Dock or a bar 60 points wide or less gives no estimate.
    if (const auto& hides = coreDock_.getHides(); hides && hides() != 0)
        return std::nullopt;
    if (bar.width() <= 60)
        return std::nullopt;
    const std::vector<QRectF> screens = host_.screens();
    const auto screen = std::find_if(screens.begin(), screens.end(), [&](const QRectF& s) {
        return s.adjusted(-1, -1, 1, 1).contains(bar);
    });
    if (screen == screens.end())
        return std::nullopt;

    const auto prefs = suite();
    const Tiles others = items(kOthers);
    const Range run = ours(others);
    if (run.empty())
        return std::nullopt;
    const double held = weight(others.begin() + run.lower, others.end());
    if (held <= 0)
        return std::nullopt;
    const Tiles apps = items(kApps);
    const json* size = prefs ? member(*prefs, "tilesize") : nullptr;
    // A missing or non-numeric tile size falls back to 48.
    const double tileSize = size && size->is_number() ? size->get<double>() : 48;
    // The 2 stands for the two fixed tiles that are in neither array.
    const double known =
        (2 + weight(apps.begin(), apps.end())) + weight(others.begin(), others.end());
    // Computed once per cache period, since it walks the running applications.
    if (!cachedGuests_)
        cachedGuests_ = countGuests(apps, prefs);

    const DockLayout::Run r = DockLayout::run(bar.x(), bar.width(), bar.height(), screen->width(),
                                              tileSize, held, known, *cachedGuests_);
    // Centres a window pitch + 14 high a little above the bar's middle: pitch 54 and middle 35
    // give y 35 + 1.9 − 34 = 2.9, height 68.
    const QRectF frame(r.x, midY(bar) + r.pitch / kReferencePitch * 1.9 - (r.pitch + 14) / 2,
                       r.width, r.pitch + 14);
    return Place{frame, r.pitch, maxY(bar) - 3.6, bar};
}

int DockSpace::countGuests(const Tiles& pinned, const std::optional<json>& prefs) {
    std::set<std::string> pinnedNames;
    for (const json& tile : pinned) {
        if (auto name = appName(tile))
            pinnedNames.insert(std::move(*name));
    }
    std::set<std::string> shown;
    for (const auto& app : host_.runningApplications()) {
        if (!app.regular || !app.bundleURL)
            continue;
        if (auto name = lastPathComponent(*app.bundleURL))
            shown.insert(std::move(*name));
    }
    const json* showRecents = prefs ? member(*prefs, "show-recents") : nullptr;
    // Recent apps count unless show-recents is explicitly false; with no preferences at all they
    // are not read.
    if (prefs && !(showRecents && showRecents->is_boolean() && !showRecents->get<bool>())) {
        for (const json& tile : tiles(member(*prefs, "recent-apps"))) {
            if (auto name = appName(tile))
                shown.insert(std::move(*name));
        }
    }
    // The set removes duplicates between running and recent apps; Finder is never counted.
    return static_cast<int>(std::count_if(shown.begin(), shown.end(), [&](const std::string& n) {
        return !pinnedNames.contains(n) && n != "Finder.app";
    }));
}

std::vector<DockHost::Element> DockSpace::children(const DockHost::Element& element) {
    auto value = host_.attribute(element, "AXChildren");
    // Any attribute that is not a list of elements reads as no children.
    if (auto* list = std::get_if<std::vector<DockHost::Element>>(&value))
        return std::move(*list);
    return {};
}

std::optional<QRectF> DockSpace::frame(const DockHost::Element& element) {
    const auto position = host_.attribute(element, "AXPosition");
    const auto size = host_.attribute(element, "AXSize");
    const auto* p = std::get_if<QPointF>(&position);
    const auto* s = std::get_if<QSizeF>(&size);
    if (!p || !s)
        return std::nullopt;
    const std::vector<QRectF> screens = host_.screens();
    if (screens.empty() || !(s->width() > 0 && s->height() > 0))
        return std::nullopt;
    // Flips to bottom-left origin: on a 1080-high first screen, position y 1000 with height 70
    // becomes y 10.
    return QRectF(p->x(), screens.front().height() - p->y() - s->height(), s->width(), s->height());
}

std::optional<json> DockSpace::suite() {
    auto prefs = host_.defaults();
    // Absent preferences pass through as absent; anything other than a dictionary is dropped.
    if (prefs && !prefs->is_object())
        return std::nullopt;
    return prefs;
}

} // namespace brindle
