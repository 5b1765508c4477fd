/*
 * Stands in for the Dock host, with everything tests steer kept in public fields. Writes collect
 * in pending_ until synchronize() copies them into disk, and reads prefer pending values. reload()
 * derives barRect and the accessibility tree (application, list, one item per tile) from disk and
 * the first screen frame. It runs at construction, on given() and on restartDock().
 */
#include "simulated_dock_host.h"

namespace brindle {

namespace {

using nlohmann::json;

// This is empty when there is no string "tile-type", so such a tile gets its section's default
// subrole and full width.
std::string tileType(const json& tile) {
    const auto it = tile.find("tile-type");
    return it != tile.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string subrole(const std::string& type, const char* otherwise) {
    if (type.ends_with("spacer-tile"))
        return "AXSpacerDockItem";
    return otherwise;
}

} // namespace

SimulatedDockHost::SimulatedDockHost(Clock clock) : clock_(std::move(clock)) {
    startedAt = clock_() - 3600;
    reload();
}

void SimulatedDockHost::given(const std::string& key, json value) {
    disk[key] = std::move(value);
    reload();
}

double SimulatedDockHost::pitch() const {
    const auto size = disk.find("tilesize");
    // A missing or non-numeric tilesize counts as 48, which gives a pitch of 51.84.
    return (size != disk.end() && size->is_number() ? size->get<double>() : 48) * 1.08;
}

void SimulatedDockHost::reload() {
    const double p = pitch();
    struct Tile {
        std::string subrole;
        double width;
    };
    std::vector<Tile> tiles{{"AXApplicationDockItem", p}};
    const auto section = [&](const char* key, const char* otherwise) {
        const auto it = disk.find(key);
        if (it == disk.end() || !it->is_array())
            return;
        for (const json& tile : *it) {
            const std::string type = tile.is_object() ? tileType(tile) : std::string();
            // A small spacer is half a pitch wide, and any type ending in spacer-tile gets the
            // spacer subrole. Entries that are not objects count as plain tiles.
            tiles.push_back({subrole(type, otherwise), type == "small-spacer-tile" ? p / 2 : p});
        }
    };
    section("persistent-apps", "AXApplicationDockItem");
    tiles.push_back({"AXSeparatorDockItem", p * 0.45});
    section("persistent-others", "AXFolderDockItem");
    tiles.push_back({"AXTrashDockItem", p});

    // The length is a margin of 0.1426 pitch at each end plus every tile's width. With pitch 51.84
    // and nothing in disk, the margins are 14.78 and the tiles 51.84 + 23.33 + 51.84, giving about
    // 141.79.
    double length = 2 * 0.1426 * p;
    for (const Tile& t : tiles)
        length += t.width;
    const QRectF primary = screenFrames.empty() ? QRectF(0, 0, 1440, 900) : screenFrames.front();
    const double height = p + barHeightExtra;
    // The bar is centred on the first frame's width and rests on its bottom edge. Only the frame's
    // size is used, not its origin.
    barRect = QRectF((primary.width() - length) / 2, primary.height() - height, length, height);

    items.clear();
    // Items start after the left margin and sit barPadding below the bar's top, each one pitch
    // tall.
    double x = barRect.x() + 0.1426 * p;
    for (const Tile& t : tiles) {
        auto item = std::make_shared<Node>();
        item->attributes = {{"AXRole", std::string("AXDockItem")},
                            {"AXSubrole", t.subrole},
                            {"AXPosition", QPointF(x, barRect.y() + barPadding)},
                            {"AXSize", QSizeF(t.width, p)}};
        items.push_back(item);
        x += t.width;
    }
    list = std::make_shared<Node>();
    std::vector<Element> children(items.begin(), items.end());
    list->attributes = {{"AXRole", std::string("AXList")},
                        {"AXChildren", children},
                        {"AXPosition", barRect.topLeft()},
                        {"AXSize", barRect.size()}};
    app = std::make_shared<Node>();
    app->attributes = {{"AXRole", std::string("AXApplication")},
                       {"AXChildren", std::vector<Element>{list}}};
}

// Pending writes shadow disk until synchronize(), and a key found in neither gives null json.
json SimulatedDockHost::preference(const std::string& key) {
    if (!dock)
        return nullptr;
    if (const auto it = pending_.find(key); it != pending_.end())
        return *it;
    const auto it = disk.find(key);
    return it == disk.end() ? json() : *it;
}

void SimulatedDockHost::setPreference(const std::string& key, const json& value) {
    ++writes;
    pending_[key] = value;
}

void SimulatedDockHost::synchronize() {
    ++synchronizations;
    // Copying into disk does not call reload(), so the layout changes only on given() or
    // restartDock().
    for (auto& [key, value] : pending_.items())
        disk[key] = value;
    pending_ = json::object();
}

std::optional<json> SimulatedDockHost::defaults() {
    if (!dock || !defaultsAvailable)
        return std::nullopt;
    return disk;
}

void SimulatedDockHost::restartDock() {
    if (!dock)
        return;
    ++restarts;
    startedAt = clock_();
    reload();
}

std::optional<Instant> SimulatedDockHost::processStart(int asked) {
    // Only the Dock's own pid has a start time, and startedAt may itself be absent.
    return dock && asked == pid ? startedAt : std::nullopt;
}

std::vector<DockHost::RunningApplication> SimulatedDockHost::runningApplications() {
    ++runningReads;
    return running;
}

DockHost::Element SimulatedDockHost::application(int asked) {
    return dock && asked == pid ? app : nullptr;
}

void SimulatedDockHost::setMessagingTimeout(const Element& element, double seconds) {
    if (element && element == app)
        messagingTimeout = seconds;
}

DockHost::Attribute SimulatedDockHost::attribute(const Element& element, const std::string& name) {
    if (!element)
        return {};
    // The elements this host hands out (app, list and items) are all Nodes, which is what this
    // cast relies on.
    const auto* node = static_cast<const Node*>(element.get());
    const auto it = node->attributes.find(name);
    return it == node->attributes.end() ? Attribute() : it->second;
}

DockHost::GetRect SimulatedDockHost::resolveGetRect() {
    ++getRectResolves;
    if (!hasGetRect)
        return {};
    // The function reads barRect on each call, so later reloads show through it.
    return [this] { return barRect; };
}

DockHost::GetHides SimulatedDockHost::resolveGetHides() {
    ++getHidesResolves;
    if (!hasGetHides)
        return {};
    return [this] { return static_cast<std::uint8_t>(autoHide ? 1 : 0); };
}

} // namespace brindle
