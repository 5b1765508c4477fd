/*
 * Tests DockSpace against a simulated Dock host that stores preference tiles under persistent-apps
 * and persistent-others, lays out accessibility items, and reports a bar rectangle through private
 * calls. The tests cover finding and rewriting the trailing run of spacer tiles, the caching of
 * preference reads and guest counts, queries on the Dock's state, flipping frames from top-left
 * into screen coordinates, and building a Place either from accessibility or from an estimate. The
 * fixture hands the host and the DockSpace the same clock closure over `now`, so a test moves time
 * by assigning to `now`. A final test runs the same calls against the Linux host, which has no
 * Dock.
 */
#include "core/dock_layout.h"
#include "platform/linux_dock_host.h"
#include "strip/dock_space.h"
#include "support/simulated_dock_host.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace brindle;
using nlohmann::json;
using Place = DockSpace::Place;
using Tiles = DockSpace::Tiles;

namespace {

// Preference keys for the pinned applications and for the other tiles; tests seed them into
// host.disk and read them back through DockSpace::items.
constexpr auto kApps = "persistent-apps";
constexpr auto kOthers = "persistent-others";

// Builds a file tile whose URL sits under tile-data/file-data, which is where countGuests finds
// the name it compares with running applications' bundle URLs.
json appTile(const std::string& url) {
    return {{"tile-data", {{"file-data", {{"_CFURLString", url}, {"_CFURLStringType", 15}}}}},
            {"tile-type", "file-tile"}};
}
json app(const std::string& name) {
    return appTile("file:///Applications/" + name + ".app/");
}
// A directory tile: its type does not end in spacer-tile, so it stops the backwards scan for the
// trailing spacer run.
json folder() {
    return {{"tile-data", {{"file-data", {{"_CFURLString", "file:///Users/me/Downloads/"}}}}},
            {"tile-type", "directory-tile"}};
}
// The application's own tile exactly as it writes it.
json own() {
    // A plain spacer-tile, which isReserved counts, and of which reserve writes exactly three.
    return {{"tile-data", json::object()}, {"tile-type", "spacer-tile"}};
}
// A spacer the user added, with the extra entries the Dock keeps.
json userSpacer() {
    // The extra GUID entry does not stop isReserved from counting it as a plain spacer, as the
    // "three user spacers" case shows.
    return {{"GUID", 1234}, {"tile-data", json::object()}, {"tile-type", "spacer-tile"}};
}
// Its type ends in spacer-tile, so ours takes it into the trailing run, but a run containing it is
// not reserved.
json small() {
    return {{"tile-data", json::object()}, {"tile-type", "small-spacer-tile"}};
}
// Taken into the run like the small spacer and likewise rejected by isReserved.
json flex() {
    return {{"tile-data", json::object()}, {"tile-type", "flex-spacer-tile"}};
}
// Without a tile-type entry the tile ends the run; in the estimate it weighs one tile.
json untyped() {
    return {{"tile-data", json::object()}};
}
// A tile-type that is not a string ends the run just as a missing one does.
json numberTyped() {
    return {{"tile-data", json::object()}, {"tile-type", 7}};
}

// The first field marks a regular application; countGuests skips running entries where it is
// false.
DockHost::RunningApplication running(const std::string& name, bool regular = true) {
    return {regular, "file:///Applications/" + name + ".app/"};
}

// Compares within 1e-9 rather than exactly, because the estimated geometry reaches its values
// through fractional arithmetic.
void expectNear(const QRectF& expected, const QRectF& actual) {
    EXPECT_NEAR(expected.x(), actual.x(), 1e-9);
    EXPECT_NEAR(expected.y(), actual.y(), 1e-9);
    EXPECT_NEAR(expected.width(), actual.width(), 1e-9);
    EXPECT_NEAR(expected.height(), actual.height(), 1e-9);
}

// Compares every part of a Place: the frame over the spacers, the pitch, the top value and the bar
// rectangle.
void expectNear(const Place& expected, const Place& actual) {
    expectNear(expected.frame, actual.frame);
    EXPECT_NEAR(expected.pitch, actual.pitch, 1e-9);
    EXPECT_NEAR(expected.top, actual.top, 1e-9);
    expectNear(expected.bar, actual.bar);
}

// Shared fixture: one simulated host, one DockSpace over it, and a clock both read from `now`.
class DockSpaceTest : public testing::Test {
public: // the case tables' lambdas reach in through a DockSpaceTest&
    using Node = SimulatedDockHost::Node;

    // The index of the Dock's item for a tile of "persistent-others" in the simulated layout:
    // Finder, the pinned applications, the separator, then the others.
    std::size_t otherItem(std::size_t index) const {
        // Worked example: with two pinned applications, tile 1 of persistent-others is item 1 + 2
        // + 1 + 1 = 5; with no pinned key the array defaults to empty, giving 3.
        return 1 + host.disk.value(kApps, json::array()).size() + 1 + index;
    }
    // Bounds-checked lookup into the simulated Dock's item list, returned as a reference so tests
    // can change that node's attributes in place.
    Node& item(std::size_t index) { return *host.items.at(index); }
    // Sets a node's accessibility frame in top-left coordinates; DockSpace::frame flips it by the
    // primary screen's height.
    static void setFrame(Node& node, QPointF topLeft, QSizeF size) {
        node.attributes["AXPosition"] = topLeft;
        node.attributes["AXSize"] = size;
    }

    // The clock both objects read; a test moves time by assigning to it or adding to it.
    Instant now = 1'800'000'000;
    // The host must be declared before `space`, because members are initialised in declaration
    // order and `space` is built over `host`.
    SimulatedDockHost host{[this] { return now; }};
    DockSpace space{host, [this] { return now; }};
};

// --- The own run and the reservation --------------------------------------------------------

TEST(dock_space, ours_is_the_trailing_run_of_spacer_tiles) {
    // `expected` is a half-open range {first, end} of indices in the tile list; an empty range
    // sits at the list's size when no spacer ends it.
    struct Case {
        const char* name;
        Tiles items;
        DockSpace::Range expected;
    };
    const std::vector<Case> cases{
        {"empty", {}, {0, 0}},
        {"no spacer at the end", {folder(), own(), folder()}, {3, 3}},
        {"three after a folder", {folder(), own(), own(), own()}, {1, 4}},
        {"small spacers belong to it", {folder(), small(), own()}, {1, 3}},
        {"any type ending in spacer-tile", {folder(), flex()}, {1, 2}},
        {"only spacers", {own(), small(), own()}, {0, 3}},
        {"untyped tile ends it", {own(), untyped(), own(), own()}, {2, 4}},
        {"non-string type ends it", {own(), numberTyped(), own()}, {2, 3}},
        {"type merely containing spacer-tile", {folder(), {{"tile-type", "spacer-tiles"}}}, {2, 2}},
    };
    // ours is static and needs no host, so this test uses plain TEST and hands it raw tile lists.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DockSpace::ours(c.items)) << c.name;
}

// Reserved means the trailing run is exactly three tiles typed spacer-tile; a small or flexible
// spacer inside the run, or a list that is not an array of objects, fails it.
TEST_F(DockSpaceTest, reserved_means_exactly_three_plain_spacers_at_the_end) {
    struct Case {
        const char* name;
        std::optional<json> others;
        bool expected;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, false},
        {"empty", json::array(), false},
        {"three after a folder", json::array({folder(), own(), own(), own()}), true},
        {"three user spacers", json::array({userSpacer(), userSpacer(), userSpacer()}), true},
        {"two", json::array({folder(), own(), own()}), false},
        {"four", json::array({folder(), own(), own(), own(), own()}), false},
        {"one of them small", json::array({folder(), own(), small(), own()}), false},
        {"one of them flexible", json::array({folder(), flex(), own(), own()}), false},
        {"not an array", json("spacers"), false},
        {"not all dictionaries", json::array({own(), own(), own(), 4}), false},
    };
    for (const auto& c : cases) {
        // Erasing first lets the absent case start from no key at all, rather than from the
        // previous case's array.
        host.disk.erase(kOthers);
        if (c.others)
            host.disk[kOthers] = *c.others;
        // Without clearing, isReserved would answer from the tiles cached for the previous case.
        space.clearCaches();
        EXPECT_EQ(c.expected, space.isReserved()) << c.name;
    }
}

// reserve replaces the trailing run, whatever its length or mix, with three own() tiles, keeps
// what comes before it, and restarts the Dock once.
TEST_F(DockSpaceTest, reserve_takes_over_the_trailing_run) {
    struct Case {
        const char* name;
        std::optional<json> before;
        json after;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, json::array({own(), own(), own()})},
        {"empty", json::array(), json::array({own(), own(), own()})},
        {"a folder", json::array({folder()}), json::array({folder(), own(), own(), own()})},
        {"two user spacers", json::array({folder(), userSpacer(), userSpacer()}),
         json::array({folder(), own(), own(), own()})},
        {"four spacers", json::array({folder(), own(), own(), own(), own()}),
         json::array({folder(), own(), own(), own()})},
        {"a small spacer among three", json::array({folder(), own(), small(), own()}),
         json::array({folder(), own(), own(), own()})},
        {"an untyped tile before the spacers", json::array({own(), untyped(), small()}),
         json::array({own(), untyped(), own(), own(), own()})},
    };
    for (const auto& c : cases) {
        // A fresh host per case keeps each restart count at zero and makes the simulated items
        // come only from this case's tiles.
        SimulatedDockHost fresh{[this] { return now; }};
        if (c.before)
            fresh.given(kOthers, *c.before);
        DockSpace dock{fresh, [this] { return now; }};

        // The untyped case shows that the run stops at the untyped tile: only the small spacer
        // after it is replaced, giving own, untyped, own, own, own.
        dock.reserve();

        EXPECT_EQ(c.after, fresh.disk[kOthers]) << c.name;
        // Exactly one restart, even in the cases where the run was already three long but mixed.
        EXPECT_EQ(1, fresh.restarts) << c.name;
        EXPECT_TRUE(dock.isReserved()) << c.name;
        // The restarted Dock read the stored tiles: its last three items before the Trash are
        // the spacers.
        const std::size_t n = fresh.items.size();
        // Covers indices n-4 to n-2, the three items before the last one, which the existing
        // comment calls the Trash.
        for (std::size_t i = n - 4; i < n - 1; ++i)
            EXPECT_EQ(DockHost::Attribute(std::string("AXSpacerDockItem")),
                      fresh.items[i]->attributes["AXSubrole"])
                << c.name;
    }
}

// A run of three spacer-tile entries already counts as reserved, so reserve must neither rewrite
// the user's spacers as own() tiles nor restart the Dock.
TEST_F(DockSpaceTest, reserve_on_a_reserved_dock_writes_nothing) {
    const json others = json::array({folder(), userSpacer(), userSpacer(), userSpacer()});
    host.given(kOthers, others);

    space.reserve();

    EXPECT_EQ(others, host.disk[kOthers]);
    EXPECT_EQ(0, host.writes);
    EXPECT_EQ(0, host.restarts);
}

// unreserve deletes the whole trailing run, small spacers included, and restarts only when
// something was removed.
TEST_F(DockSpaceTest, unreserve_removes_the_trailing_run_only_when_there_is_one) {
    struct Case {
        const char* name;
        json before;
        json after;
        int restarts;
    };
    const std::vector<Case> cases{
        {"own run", json::array({folder(), own(), own(), own()}), json::array({folder()}), 1},
        {"mixed run", json::array({folder(), own(), small()}), json::array({folder()}), 1},
        {"only spacers", json::array({own(), own(), own()}), json::array(), 1},
        {"no run", json::array({own(), folder()}), json::array({own(), folder()}), 0},
        {"empty", json::array(), json::array(), 0},
    };
    for (const auto& c : cases) {
        host.given(kOthers, c.before);
        // Restarts accumulate on the shared host across cases, so each case counts from zero.
        host.restarts = 0;
        // Clearing makes unreserve read this case's tiles rather than the cached ones from the
        // previous case.
        space.clearCaches();

        space.unreserve();

        EXPECT_EQ(c.after, host.disk[kOthers]) << c.name;
        EXPECT_EQ(c.restarts, host.restarts) << c.name;
    }
}

// releaseOldPlace trims spacer tiles from the front of persistent-apps, stops at the first tile of
// any other kind, and writes without restarting the Dock.
TEST_F(DockSpaceTest, release_old_place_drops_leading_spacers_without_a_restart) {
    struct Case {
        const char* name;
        json before;
        json after;
    };
    const std::vector<Case> cases{
        {"leading spacers", json::array({own(), small(), app("Safari"), own()}),
         json::array({app("Safari"), own()})},
        {"only spacers", json::array({own(), own()}), json::array()},
        {"an application first", json::array({app("Safari"), own()}),
         json::array({app("Safari"), own()})},
        {"an untyped tile first", json::array({untyped(), own()}), json::array({untyped(), own()})},
        {"empty", json::array(), json::array()},
    };
    for (const auto& c : cases) {
        SimulatedDockHost fresh{[this] { return now; }};
        fresh.given(kApps, c.before);
        fresh.given(kOthers, json::array({folder()}));
        DockSpace dock{fresh, [this] { return now; }};
        // Precondition: the dock has read and cached the pinned tiles, so the later check shows
        // that the cache was refreshed after the write.
        ASSERT_EQ(Tiles(c.before.begin(), c.before.end()), dock.items(kApps)) << c.name;

        dock.releaseOldPlace();

        // A write is expected only when trimming changed the list; the "an application first" and
        // "empty" cases leave it alone.
        const bool changed = c.before != c.after;
        EXPECT_EQ(c.after, fresh.disk[kApps]) << c.name; // synchronized to disk
        EXPECT_EQ(Tiles(c.after.begin(), c.after.end()), dock.items(kApps)) << c.name;
        EXPECT_EQ(json::array({folder()}), fresh.disk[kOthers]) << c.name;
        // Zero writes for unchanged lists: trimming nothing must not touch the preferences.
        EXPECT_EQ(changed ? 1 : 0, fresh.writes) << c.name;
        EXPECT_EQ(0, fresh.restarts) << c.name;
    }
}

// write stores the tiles under persistent-others, restarts the Dock, records the restart time, and
// drops the cached preference reads.
TEST_F(DockSpaceTest, write_stores_synchronizes_restarts_and_clears_the_caches) {
    host.given(kApps, json::array({app("Safari")}));
    ASSERT_EQ(Tiles{app("Safari")}, space.items(kApps));
    // The cache still holds the earlier read; only clearing it lets the new value appear.
    host.disk[kApps] = json::array({app("Mail")}); // changed behind our back

    space.write({folder(), own()});

    EXPECT_EQ(json::array({folder(), own()}), host.disk[kOthers]);
    EXPECT_EQ(1, host.restarts);
    // startedAt becomes the clock's reading at the restart, which is what isSettled later compares
    // against.
    EXPECT_EQ(now, host.startedAt);
    // This shows that the write cleared the caches: the cached read would still show the earlier
    // tile.
    EXPECT_EQ(Tiles{app("Mail")}, space.items(kApps));
}

// --- Caches ----------------------------------------------------------------------------------

TEST_F(DockSpaceTest, preference_reads_are_kept_for_thirty_seconds) {
    // The first read at `start` fills the cache; the disk is then changed behind it.
    host.given(kOthers, json::array({folder()}));
    const Instant start = now;
    ASSERT_EQ(Tiles{folder()}, space.items(kOthers));
    // From here the disk differs from the cache, so each case shows whether the cached or the
    // fresh value came back.
    host.disk[kOthers] = json::array({folder(), own()});

    struct Case {
        double after;
        Tiles expected;
    };
    // At 10 and at exactly 30 seconds the cached list stands; at 30.5 the read goes to disk, so
    // expiry needs strictly more than thirty seconds.
    const std::vector<Case> cases{
        {10, {folder()}},
        {30, {folder()}},
        {30.5, {folder(), own()}},
    };
    for (const auto& c : cases) {
        now = start + c.after;
        EXPECT_EQ(c.expected, space.items(kOthers)) << c.after;
    }
}

// The read at `start` caches an empty list; write clears the caches at +20 and the next read
// caches again, yet at +31 the fresh disk value appears, so the thirty seconds still count from
// `start`.
TEST_F(DockSpaceTest, a_rewrite_does_not_restart_the_thirty_seconds) {
    const Instant start = now;
    ASSERT_EQ(Tiles{}, space.items(kApps));
    now = start + 20;
    space.write({own()});
    ASSERT_EQ(Tiles{}, space.items(kApps));
    // Changed after the re-read, so only an expired cache can reveal it.
    host.disk[kApps] = json::array({app("Mail")});

    now = start + 31;
    EXPECT_EQ(Tiles{app("Mail")}, space.items(kApps));
}

TEST_F(DockSpaceTest, malformed_preferences_read_as_empty) {
    // A string, a number, an object, an array holding a non-object, and an array holding an array
    // all read as no tiles at all, not as a partial list.
    const std::vector<json> values{json("tiles"), json(3), json::object(),
                                   json::array({own(), "spacer"}), json::array({json::array()})};
    for (const auto& value : values) {
        host.disk[kOthers] = value;
        space.clearCaches();
        EXPECT_EQ(Tiles{}, space.items(kOthers)) << value.dump();
    }
}

// The guest count comes from reading the running applications; layout keeps it on the same
// thirty-second clock as the preferences and drops it on clearCaches.
TEST_F(DockSpaceTest, the_guest_count_is_kept_until_the_caches_clear) {
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // The bar comes from the private call, already flipped into screen coordinates.
    const QRectF bar = *space.coreDock().rect();
    ASSERT_TRUE(space.layout(bar));
    ASSERT_TRUE(space.layout(bar));
    // Two layouts, one read of the running applications: the second layout used the cached count.
    EXPECT_EQ(1, host.runningReads);

    // Thirty-one seconds is past the cache's life, so the next layout reads again.
    now += 31;
    ASSERT_TRUE(space.layout(bar));
    EXPECT_EQ(2, host.runningReads);

    // Clearing forces a third read without any time passing.
    space.clearCaches();
    ASSERT_TRUE(space.layout(bar));
    EXPECT_EQ(3, host.runningReads);
}

// --- Guests ----------------------------------------------------------------------------------

TEST_F(DockSpaceTest, count_guests_counts_shown_applications_that_are_not_pinned) {
    // countGuests counts the distinct names of regular running applications with a bundle URL,
    // plus the recent applications when shown, leaving out Finder and any name already pinned.
    struct Case {
        const char* name;
        Tiles pinned;
        std::vector<DockHost::RunningApplication> running;
        std::optional<json> prefs;
        int expected;
    };
    // The preference suite holds these recent applications in most cases; whether they count
    // depends on the show-recents entry.
    const json recents = json::array({app("Maps")});
    // "decoded names" matches percent-escapes against spaces; "pinned as a path" matches a bare
    // path against a file URL; "a running recent counts once" shows a name that is both running
    // and recent is counted once.
    const std::vector<Case> cases{
        {"running, not pinned",
         {app("Safari")},
         {running("Safari"), running("Notes"), running("Mail")},
         json::object(),
         2},
        {"Finder never counts",
         {},
         {{true, "file:///System/Library/CoreServices/Finder.app/"}},
         json::object(),
         0},
        {"only regular applications", {}, {running("Notes", false)}, json::object(), 0},
        {"no bundle URL", {}, {{true, std::nullopt}}, json::object(), 0},
        {"each name once", {}, {running("Notes"), running("Notes")}, json::object(), 1},
        {"pinned as a path",
         {appTile("/Applications/Notes.app")},
         {running("Notes")},
         json::object(),
         0},
        {"pinned tiles without a name are skipped",
         {own(), app("Notes")},
         {running("Notes")},
         json::object(),
         0},
        {"decoded names",
         {appTile("file:///Applications/Visual%20Studio%20Code.app/")},
         {{true, "file:///Applications/Visual Studio Code.app"}},
         json::object(),
         0},
        {"recents shown when the key is absent", {}, {}, json{{"recent-apps", recents}}, 1},
        {"recents shown when on",
         {},
         {},
         json{{"show-recents", true}, {"recent-apps", recents}},
         1},
        {"recents hidden when off",
         {},
         {running("Notes")},
         json{{"show-recents", false}, {"recent-apps", recents}},
         1},
        {"only a boolean turns recents off",
         {},
         {},
         json{{"show-recents", "no"}, {"recent-apps", recents}},
         1},
        {"recents not read without the suite", {}, {running("Notes")}, std::nullopt, 1},
        {"a running recent counts once", {}, {running("Maps")}, json{{"recent-apps", recents}}, 1},
        {"a pinned recent does not count", {app("Maps")}, {}, json{{"recent-apps", recents}}, 0},
        {"malformed recents add nothing",
         {},
         {},
         json{{"recent-apps", json::array({app("Maps"), 5})}},
         0},
        {"recents not an array", {}, {}, json{{"recent-apps", "Maps"}}, 0},
    };
    // The prefs argument stands for the Dock's preference suite; nullopt models a suite that
    // cannot be read, so no recents are counted.
    for (const auto& c : cases) {
        host.running = c.running;
        EXPECT_EQ(c.expected, space.countGuests(c.pinned, c.prefs)) << c.name;
    }
}

// --- State of the Dock -----------------------------------------------------------------------

TEST_F(DockSpaceTest, horizontal_means_at_the_bottom) {
    // `dock` says whether the host has a Dock at all, and `defaults` whether its preference suite
    // can be read.
    struct Case {
        const char* name;
        bool dock;
        bool defaults;
        std::optional<json> orientation;
        bool expected;
    };
    // Only a string other than "bottom" makes the Dock vertical; a missing suite or a non-string
    // value falls back to the bottom, but no Dock at all answers false.
    const std::vector<Case> cases{
        {"absent counts as bottom", true, true, std::nullopt, true},
        {"bottom", true, true, json("bottom"), true},
        {"left", true, true, json("left"), false},
        {"right", true, true, json("right"), false},
        {"not a string counts as absent", true, true, json(1), true},
        {"suite unavailable counts as bottom", true, false, json("left"), true},
        {"no Dock at all", false, true, json("bottom"), false},
    };
    for (const auto& c : cases) {
        host.dock = c.dock;
        host.defaultsAvailable = c.defaults;
        // Erased each round so the absent case does not inherit the previous case's orientation.
        host.disk.erase("orientation");
        if (c.orientation)
            host.disk["orientation"] = *c.orientation;
        EXPECT_EQ(c.expected, space.isHorizontal()) << c.name;
    }
}

// canHold needs the Dock at the bottom and one way to find the tiles: accessibility through the
// trusted flag, or the private bar call with auto-hide off.
TEST_F(DockSpaceTest, can_hold_needs_the_bottom_and_a_means_to_find_the_tiles) {
    struct Case {
        const char* name;
        const char* orientation;
        bool trusted;
        bool getRect;
        bool getHides;
        bool autoHide;
        bool expected;
    };
    // "bar call, no auto-hide call" holds even with auto-hide on: when that call is missing,
    // auto-hide is not known and does not block.
    const std::vector<Case> cases{
        {"at the left edge, trusted", "left", true, true, true, false, false},
        {"trusted", "bottom", true, false, false, true, true},
        {"no bar call", "bottom", false, false, true, false, false},
        {"bar call, no auto-hide call", "bottom", false, true, false, true, true},
        {"auto-hide off", "bottom", false, true, true, false, true},
        {"auto-hide on", "bottom", false, true, true, true, false},
    };
    for (const auto& c : cases) {
        // A fresh host per case because the private calls are resolved only once per host, so
        // their availability cannot change on a shared one.
        SimulatedDockHost fresh{[this] { return now; }};
        fresh.disk["orientation"] = c.orientation;
        fresh.trusted = c.trusted;
        fresh.hasGetRect = c.getRect;
        fresh.hasGetHides = c.getHides;
        fresh.autoHide = c.autoHide;
        DockSpace dock{fresh, [this] { return now; }};
        EXPECT_EQ(c.expected, dock.canHold()) << c.name;
    }
}

// Settled means a Dock process exists and has run for strictly more than five seconds; an unknown
// start time counts as settled.
TEST_F(DockSpaceTest, settled_after_five_seconds) {
    struct Case {
        const char* name;
        std::optional<int> pid;
        std::optional<double> age;
        bool expected;
    };
    // Worked cases: an age of 5 gives false and 5.01 gives true, so the bound is exclusive.
    const std::vector<Case> cases{
        {"no Dock process", std::nullopt, 3600, false},
        {"start unknown", 501, std::nullopt, true},
        {"just started", 501, 0, false},
        {"five seconds", 501, 5, false},
        {"a little more", 501, 5.01, true},
        {"an hour", 501, 3600, true},
    };
    for (const auto& c : cases) {
        host.pid = c.pid;
        // The start is set as `now` minus the age, so each age is measured against the same clock
        // isSettled reads.
        host.startedAt = c.age ? std::optional<Instant>(now - *c.age) : std::nullopt;
        EXPECT_EQ(c.expected, space.isSettled()) << c.name;
    }
}

// The fixture's host starts with a Dock that has run long enough, so it is settled before the
// write.
TEST_F(DockSpaceTest, a_restart_unsettles_the_dock) {
    ASSERT_TRUE(space.isSettled());
    // The write restarts the Dock at `now`, so the age drops to zero.
    space.write({own(), own(), own()});
    EXPECT_FALSE(space.isSettled());
    // Six seconds is past the five-second bound.
    now += 6;
    EXPECT_TRUE(space.isSettled());
}

// --- The private calls -----------------------------------------------------------------------

TEST_F(DockSpaceTest, core_dock_rect_flips_the_bar_into_screen_coordinates) {
    // `reported` is the private call's rectangle with a top-left origin; the expected rectangle
    // has its y counted up from the primary screen's bottom.
    struct Case {
        const char* name;
        bool resolved;
        std::vector<QRectF> screens;
        QRectF reported; // top-left origin
        std::optional<QRectF> expected;
    };
    const std::vector<QRectF> primary{QRectF(0, 0, 1440, 900)};
    // Worked flips: 900 - 820 - 80 = 0, 900 - 800 - 80 = 20, and with a 1080-high primary screen
    // 1080 - 820 - 80 = 180.
    const std::vector<Case> cases{
        {"at the bottom", true, primary, QRectF(300, 820, 840, 80), QRectF(300, 0, 840, 80)},
        {"above the bottom", true, primary, QRectF(300, 800, 840, 80), QRectF(300, 20, 840, 80)},
        {"primary height decides",
         true,
         {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1440, 900)},
         QRectF(300, 820, 840, 80),
         QRectF(300, 180, 840, 80)},
        {"call missing", false, primary, QRectF(300, 820, 840, 80), std::nullopt},
        {"no screens", true, {}, QRectF(300, 820, 840, 80), std::nullopt},
        {"no width", true, primary, QRectF(300, 820, 0, 80), std::nullopt},
        {"no height", true, primary, QRectF(300, 820, 840, 0), std::nullopt},
        {"negative width", true, primary, QRectF(300, 820, -840, 80), std::nullopt},
    };
    for (const auto& c : cases) {
        SimulatedDockHost fresh{[this] { return now; }};
        fresh.hasGetRect = c.resolved;
        fresh.screenFrames = c.screens;
        fresh.barRect = c.reported;
        // CoreDock is built straight over the host, so these cases test the private call without
        // DockSpace's caches.
        CoreDock core(fresh);
        EXPECT_EQ(c.expected, core.rect()) << c.name;
    }
}

// The private calls are looked up once per CoreDock and kept; repeated rect, canHold and locate
// calls must not resolve them again.
TEST_F(DockSpaceTest, the_private_calls_are_resolved_once) {
    for (int i = 0; i < 3; ++i) {
        space.coreDock().rect();
        space.canHold();
        space.locate();
    }
    // One resolve for each call after three rounds of the three entry points.
    EXPECT_EQ(1, host.getRectResolves);
    EXPECT_EQ(1, host.getHidesResolves);

    // A lookup that failed is remembered too: a missing call is not looked up again on each use.
    SimulatedDockHost missing{[this] { return now; }};
    missing.hasGetRect = false;
    missing.hasGetHides = false;
    CoreDock core(missing);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(core.rect());
        EXPECT_FALSE(core.getHides());
    }
    EXPECT_EQ(1, missing.getRectResolves);
    EXPECT_EQ(1, missing.getHidesResolves);
}

// --- Accessibility ---------------------------------------------------------------------------

TEST_F(DockSpaceTest, element_frames_are_flipped_into_screen_coordinates) {
    // Position and size are variant attributes; anything but a point and a size yields no frame.
    struct Case {
        const char* name;
        DockHost::Attribute position;
        DockHost::Attribute size;
        std::vector<QRectF> screens;
        std::optional<QRectF> expected;
    };
    const std::vector<QRectF> primary{QRectF(0, 0, 1440, 900)};
    // Worked flip for the first case: 900 - 800 - 60 = 40; a zero width or height, or no screens
    // to flip against, also gives no frame.
    const std::vector<Case> cases{
        {"point and size", QPointF(10, 800), QSizeF(54, 60), primary, QRectF(10, 40, 54, 60)},
        {"no position", {}, QSizeF(54, 60), primary, std::nullopt},
        {"no size", QPointF(10, 800), {}, primary, std::nullopt},
        {"position of another kind", QSizeF(10, 800), QSizeF(54, 60), primary, std::nullopt},
        {"size of another kind", QPointF(10, 800), QPointF(54, 60), primary, std::nullopt},
        {"position as text", std::string("10,800"), QSizeF(54, 60), primary, std::nullopt},
        {"no width", QPointF(10, 800), QSizeF(0, 60), primary, std::nullopt},
        {"no height", QPointF(10, 800), QSizeF(54, 0), primary, std::nullopt},
        {"no screens", QPointF(10, 800), QSizeF(54, 60), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A node on its own, outside the simulated item list; frame reads only its two attributes.
        auto node = std::make_shared<Node>();
        node->attributes = {{"AXPosition", c.position}, {"AXSize", c.size}};
        host.screenFrames = c.screens;
        EXPECT_EQ(c.expected, space.frame(node)) << c.name;
    }
}

TEST_F(DockSpaceTest, children_of_another_kind_read_as_none) {
    auto node = std::make_shared<Node>();
    EXPECT_TRUE(space.children(node).empty());
    // A children attribute holding anything but an element list reads as empty rather than
    // failing.
    node->attributes["AXChildren"] = std::string("items");
    EXPECT_TRUE(space.children(node).empty());
    // A real element list comes back unchanged and in order.
    node->attributes["AXChildren"] = std::vector<DockHost::Element>{host.list, host.app};
    EXPECT_EQ((std::vector<DockHost::Element>{host.list, host.app}), space.children(node));
}

// reported takes the spacer items' frames from accessibility, spans them from the first to the
// last, and lowers the result by d = pitch × 5 / 54.
TEST_F(DockSpaceTest, reported_covers_the_spacer_items_lowered_by_a_fraction_of_the_pitch) {
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // The trusted flag is set as the accessibility setups below are; the messaging timeout checked
    // at the end is set along the way.
    host.trusted = true;
    // Top-left coordinates on a 900-point-high screen.
    setFrame(item(0), {200, 836}, {54, 54});
    setFrame(item(otherItem(1)), {600, 836}, {54, 54});
    setFrame(item(otherItem(3)), {708, 836}, {54, 54});
    // The list flips to y = 900 - 830 - 70 = 0; the spacers flip to 900 - 836 - 54 = 10 and span
    // 600 to 708 + 54 = 762, that is 162 wide; top is 70 - 5 - 2 = 63.
    setFrame(*host.list, {190, 830}, {800, 70});

    const auto place = space.reported();

    ASSERT_TRUE(place);
    // d = 54 × 5 / 54 = 5: the spacers (600, 10, 162, 54) moved down by 5; the list's top is 70.
    EXPECT_EQ((Place{QRectF(600, 5, 162, 54), 54, 63, QRectF(190, 0, 800, 70)}), *place);
    // reported sets the accessibility messaging timeout to a quarter second on the host.
    EXPECT_EQ(0.25, host.messagingTimeout);
}

TEST_F(DockSpaceTest, reported_follows_the_spacers_the_dock_lays_out) {
    // A tile size other than the default, so the simulated Dock lays out items at a different
    // pitch.
    host.given("tilesize", 64);
    host.given(kOthers, json::array({folder(), own(), small()}));
    // The pitch the simulated Dock itself uses for this tile size, against which reported's output
    // is checked.
    const double p = host.pitch();
    // The same lowering reported applies: five fifty-fourths of the pitch.
    const double d = p * 5 / 54;
    // The bar flipped into screen coordinates with y = 0, matching the Place's bar in the cases
    // above.
    const QRectF bar(host.barRect.x(), 0, host.barRect.width(), host.barRect.height());
    // The first spacer item's frame as DockSpace reads it; index 1 skips the folder before the
    // run.
    const QRectF first = *space.frame(host.items[otherItem(1)]);

    const auto place = space.reported();

    ASSERT_TRUE(place);
    // A full and a half spacer: one and a half pitches wide.
    expectNear(Place{QRectF(first.x(), first.y() - d, p * 1.5, p), p, bar.height() - d - 2, bar},
               *place);
}

// Each case makes one change to a consistent layout; reported must then be absent if the change
// breaks what it needs, and present if the change is one it passes over.
TEST_F(DockSpaceTest, reported_is_absent_on_any_inconsistency) {
    struct Case {
        const char* name;
        std::function<void(DockSpaceTest&)> change;
        bool present;
    };
    // Sets or removes one item's subrole, the attribute by which reported picks out the spacer
    // items.
    auto subrole = [](DockSpaceTest& t, std::size_t index, std::optional<std::string> value) {
        auto& attributes = t.item(index).attributes;
        if (value)
            attributes["AXSubrole"] = *value;
        else
            attributes.erase("AXSubrole");
    };
    // "the list after another child" stays present, so the list is found among the application's
    // children by its role, not by its position.
    const std::vector<Case> cases{
        {"as laid out", [](auto&) {}, true},
        {"no Dock process", [](auto& t) { t.host.pid = std::nullopt; }, false},
        {"no list", [](auto& t) { t.host.app->attributes.erase("AXChildren"); }, false},
        {"the list after another child",
         [](auto& t) {
             // Another child with a different role, placed ahead of the list.
             auto menu = std::make_shared<Node>();
             menu->attributes["AXRole"] = std::string("AXMenuBar");
             t.host.app->attributes["AXChildren"] =
                 std::vector<DockHost::Element>{menu, t.host.list};
         },
         true},
        {"the list's role unreadable", [](auto& t) { t.host.list->attributes.erase("AXRole"); },
         false},
        {"no own run in the preferences",
         [](auto& t) { t.host.disk[kOthers] = json::array({folder()}); }, false},
        {"no spacer item",
         [&](auto& t) {
             // The three own() tiles sit at others' indices 1 to 3; relabelling them leaves no
             // spacer items at all.
             for (std::size_t i = 1; i <= 3; ++i)
                 subrole(t, t.otherItem(i), "AXFolderDockItem");
         },
         false},
        {"fewer spacer items than tiles",
         [&](auto& t) { subrole(t, t.otherItem(1), "AXFolderDockItem"); }, false},
        {"fewer items than tiles",
         [](auto& t) {
             t.host.list->attributes["AXChildren"] = std::vector<DockHost::Element>{
                 t.host.items[t.otherItem(2)], t.host.items[t.otherItem(3)]};
         },
         false},
        {"a subrole inside the run unreadable",
         [&](auto& t) { subrole(t, t.otherItem(2), std::nullopt); }, false},
        {"an unreadable subrole after the run is passed over",
         [&](auto& t) { subrole(t, t.host.items.size() - 1, std::nullopt); }, true},
        {"first spacer without a frame",
         [](auto& t) { t.item(t.otherItem(1)).attributes.erase("AXPosition"); }, false},
        {"last spacer without a frame",
         [](auto& t) { t.item(t.otherItem(3)).attributes.erase("AXSize"); }, false},
        {"list without a frame", [](auto& t) { t.host.list->attributes.erase("AXSize"); }, false},
        {"item 0 without a frame", [](auto& t) { t.item(0).attributes.erase("AXPosition"); },
         false},
        {"item 0 eight points wide",
         [](auto& t) { t.item(0).attributes["AXSize"] = QSizeF(8, 54); }, false},
        {"item 0 nine points wide", [](auto& t) { t.item(0).attributes["AXSize"] = QSizeF(9, 54); },
         true},
    };
    for (const auto& c : cases) {
        // The fixture is shared, so each round restores the Dock process and the stored tiles that
        // earlier cases may have changed.
        host.pid = 501;
        host.given(kOthers, json::array({folder(), own(), own(), own()}));
        // Clears the cached tiles so the restored persistent-others is read again.
        space.clearCaches();
        // The change runs after the reset, so only this case's change differs from the consistent
        // layout.
        c.change(*this);
        EXPECT_EQ(c.present, space.reported().has_value()) << c.name;
    }
}

// The spacers' span must lie on one screen, with its bottom edge at most two points below that
// screen's bottom.
TEST_F(DockSpaceTest, reported_needs_the_spacers_on_a_screen) {
    struct Case {
        const char* name;
        double top; // top-left y of the spacers, each 54 high, on a 900-point-high screen
        double x;
        bool present;
    };
    // Worked bottoms on the 900-high screen: 846 + 54 = 900, 848 + 54 = 902 passes, 848.5 + 54 =
    // 902.5 fails; at x 1400 the span runs to 1562, across the first screen's 1440 edge.
    const std::vector<Case> cases{
        {"resting on the bottom edge", 846, 600, true},
        {"two points below it", 848, 600, true},
        {"more than two points below it", 848.5, 600, false},
        {"far below", 1000, 600, false},
        {"past the right edge", 846, 1400, false},
        {"on the second screen", 846, 1500, true},
    };
    for (const auto& c : cases) {
        host.given(kOthers, json::array({folder(), own(), own(), own()}));
        // Two screens side by side; the second starts at x 1440, so x 1500 lies wholly on it.
        host.screenFrames = {QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
        space.clearCaches();
        // Three adjacent 54-point spacers starting at c.x, all at the same top.
        for (std::size_t i = 1; i <= 3; ++i)
            setFrame(item(otherItem(i)), {c.x + (i - 1) * 54, c.top}, {54, 54});
        EXPECT_EQ(c.present, space.reported().has_value()) << c.name;
    }
}

// --- The estimate ----------------------------------------------------------------------------

TEST_F(DockSpaceTest, layout_estimates_from_the_bar_and_the_preferences) {
    // Tile size 50, which with the factor 1.08 used in the tests below gives the pitch of 54 in
    // the expected Place.
    host.given("tilesize", 50);
    host.given(kApps, json::array({app("Safari"), app("Mail"), small()}));
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // Maps is a recent application, not running and not pinned, so it counts as a guest alongside
    // Notes.
    host.disk["recent-apps"] = json::array({app("Maps")});
    host.running = {running("Notes"),
                    running("Safari"),
                    {true, "file:///System/Library/CoreServices/Finder.app/"}};

    // held 3; known 2 + 2.5 + 4 = 8.5; guests Notes and Maps. The bar is 12.685 pitches of 54
    // long, one more than those tiles fill, so one extra tile is taken to sit after the run.
    const auto place = space.layout(QRectF(377.5, 0, 685, 70));

    ASSERT_TRUE(place);
    // The frame's left edge counts back from the bar's right end by the padding, then by two
    // pitches, then by the run's three pitches.
    const double x = 377.5 + 685 - 54 * DockLayout::padding - 2 * 54 - 3 * 54;
    expectNear(Place{QRectF(x, 35 + 1.9 - 34, 162, 68), 54, 66.4, QRectF(377.5, 0, 685, 70)},
               *place);
}

// The counts reaching DockLayout::run are checked by calling it with hand-worked values and
// comparing its x, width and pitch with the Place.
TEST_F(DockSpaceTest, layout_passes_the_counted_tiles_to_the_geometry) {
    struct Expected {
        double screenWidth;
        double tileSize;
        double held;
        double known;
        int running;
    };
    struct Case {
        const char* name;
        std::function<void(SimulatedDockHost&)> setUp;
        QRectF bar;
        std::optional<Expected> expected;
    };
    // A bar on the first screen, 840 wide, well above the 60-point minimum.
    const QRectF bar(300, 0, 840, 80);
    // "small spacers weigh half": folder, small, own, small holds 0.5 + 1 + 0.5 = 2 and the list
    // weighs 1 + 0.5 + 1 + 0.5 = 3; a missing or non-numeric tile size falls back to 48.
    const std::vector<Case> cases{
        {"as stored", [](auto&) {}, bar, Expected{1440, 40, 3, 2 + 2 + 4, 1}},
        {"small spacers weigh half",
         [](auto& h) {
             h.disk[kOthers] = json::array({folder(), small(), own(), small()});
         },
         bar, Expected{1440, 40, 2, 2 + 2 + 3, 1}},
        {"untyped tiles weigh one",
         [](auto& h) {
             h.disk[kApps] = json::array({app("Safari"), untyped(), small()});
         },
         bar, Expected{1440, 40, 3, 2 + 2.5 + 4, 1}},
        {"tile size absent", [](auto& h) { h.disk.erase("tilesize"); }, bar,
         Expected{1440, 48, 3, 8, 1}},
        {"tile size not a number", [](auto& h) { h.disk["tilesize"] = "large"; }, bar,
         Expected{1440, 48, 3, 8, 1}},
        {"suite unavailable: default size, no recents",
         [](auto& h) { h.defaultsAvailable = false; }, bar, Expected{1440, 48, 3, 8, 0}},
        {"recents off", [](auto& h) { h.disk["show-recents"] = false; }, bar,
         Expected{1440, 40, 3, 8, 0}},
        {"a running guest",
         [](auto& h) {
             h.running = {running("Notes"), running("Mail")};
         },
         bar, Expected{1440, 40, 3, 8, 2}},
        {"on the second screen", [](auto&) {}, QRectF(1800, 0, 840, 80),
         Expected{1920, 40, 3, 8, 1}},
        {"one point below the screen", [](auto&) {}, QRectF(300, -1, 840, 80),
         Expected{1440, 40, 3, 8, 1}},
        {"past every screen", [](auto&) {}, QRectF(300, -2, 840, 80), std::nullopt},
        {"auto-hide on", [](auto& h) { h.autoHide = true; }, bar, std::nullopt},
        {"auto-hide call missing",
         [](auto& h) {
             h.autoHide = true;
             h.hasGetHides = false;
         },
         bar, Expected{1440, 40, 3, 8, 1}},
        {"bar 60 wide", [](auto&) {}, QRectF(300, 0, 60, 80), std::nullopt},
        {"bar 61 wide", [](auto&) {}, QRectF(300, 0, 61, 80), Expected{1440, 40, 3, 8, 1}},
        {"no own run", [](auto& h) { h.disk[kOthers] = json::array({folder()}); }, bar,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SimulatedDockHost fresh{[this] { return now; }};
        fresh.screenFrames = {QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
        // The baseline: two pinned applications, a folder and three own() tiles, and Maps among
        // the recents.
        fresh.disk = {{"tilesize", 40},
                      {"recent-apps", json::array({app("Maps")})},
                      {kApps, json::array({app("Safari"), app("Mail")})},
                      {kOthers, json::array({folder(), own(), own(), own()})}};
        fresh.running = {running("Safari")};
        // The case's change lands after the baseline and before the DockSpace exists, so nothing
        // cached predates it.
        c.setUp(fresh);
        DockSpace dock{fresh, [this] { return now; }};

        const auto place = dock.layout(c.bar);

        ASSERT_EQ(c.expected.has_value(), place.has_value()) << c.name;
        if (!c.expected)
            continue;
        const Expected& e = *c.expected;
        // What this checks is which counts reach the geometry, whose own rules the core's
        // tests work out by hand; how the frame then stands on the bar is worked out by hand in
        // the test above.
        const auto run = DockLayout::run(c.bar.x(), c.bar.width(), c.bar.height(), e.screenWidth,
                                         e.tileSize, e.held, e.known, e.running);
        // Labels every failure below with the case's name, since the checks have no << c.name.
        SCOPED_TRACE(c.name);
        // The second screen's case passes a screen width of 1920, so the bar's screen is found by
        // where the bar lies.
        EXPECT_NEAR(run.x, place->frame.x(), 1e-9);
        EXPECT_NEAR(run.width, place->frame.width(), 1e-9);
        EXPECT_NEAR(run.pitch, place->pitch, 1e-9);
        EXPECT_EQ(c.bar, place->bar);
    }
}

// --- Choosing the source ---------------------------------------------------------------------

TEST_F(DockSpaceTest, locate_asks_accessibility_when_trusted) {
    // Persistent-others ends in three own() tiles, so the accessibility path finds a spacer run.
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    host.trusted = true;
    // With the bar call gone, the only source left is accessibility, so a matching answer shows
    // locate took it.
    host.hasGetRect = false;
    const auto reported = space.reported();
    ASSERT_TRUE(reported);
    // locate gives exactly what reported gives when accessibility is available.
    EXPECT_EQ(reported, space.locate());
}

TEST_F(DockSpaceTest, locate_estimates_from_the_private_bar_otherwise) {
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // The private bar call's rectangle, already flipped into screen coordinates.
    const QRectF bar = *space.coreDock().rect();
    // The simulated bar rests on the bottom edge, so its flipped y is zero.
    ASSERT_EQ(QRectF(host.barRect.x(), 0, host.barRect.width(), host.barRect.height()), bar);
    const auto estimate = space.layout(bar);
    ASSERT_TRUE(estimate);
    // Without the trusted flag, locate returns the estimate made from that bar.
    EXPECT_EQ(estimate, space.locate());
}

TEST_F(DockSpaceTest, locate_is_absent_without_a_way_to_find_the_tiles) {
    struct Case {
        const char* name;
        std::function<void(SimulatedDockHost&)> setUp;
    };
    // Each case takes away one need: a vertical Dock, the bar call, any screen, visibility, or the
    // Dock process that accessibility reads.
    const std::vector<Case> cases{
        {"Dock at the left, trusted",
         [](auto& h) {
             h.disk["orientation"] = "left";
             h.trusted = true;
         }},
        {"Dock at the left", [](auto& h) { h.disk["orientation"] = "left"; }},
        {"no bar call", [](auto& h) { h.hasGetRect = false; }},
        {"no screens", [](auto& h) { h.screenFrames.clear(); }},
        {"auto-hide on", [](auto& h) { h.autoHide = true; }},
        {"trusted, no Dock process",
         [](auto& h) {
             h.trusted = true;
             h.pid = std::nullopt;
         }},
    };
    // A fresh host per case, so each removal starts from a complete setup.
    for (const auto& c : cases) {
        SimulatedDockHost fresh{[this] { return now; }};
        fresh.given(kOthers, json::array({folder(), own(), own(), own()}));
        c.setUp(fresh);
        DockSpace dock{fresh, [this] { return now; }};
        EXPECT_FALSE(dock.locate()) << c.name;
    }
}

TEST_F(DockSpaceTest, the_estimate_is_kept_while_the_bar_stays_put) {
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // The first locate estimates from the bar and caches the result.
    const auto first = space.locate();
    ASSERT_TRUE(first);
    // A tile size the estimate would use at once if it were made again.
    host.disk["tilesize"] = 64;
    // Same bar, same answer: the changed tile size is not seen because the cached estimate is
    // kept.
    EXPECT_EQ(first, space.locate());

    // Moving the bar by one point invalidates the kept estimate.
    host.barRect.translate(1, 0);
    const auto moved = space.locate();
    ASSERT_TRUE(moved);
    // The new estimate uses the new tile size: pitch 64 × 1.08.
    EXPECT_NEAR(64 * 1.08, moved->pitch, 1e-9);

    // Back to the first bar position, with a smaller tile size.
    host.barRect.translate(-1, 0);
    host.disk["tilesize"] = 40;
    // Past the thirty-second cache, so the tile size is read again.
    now += 31;
    const auto later = space.locate();
    ASSERT_TRUE(later);
    // Pitch 40 × 1.08 shows the estimate was rebuilt rather than the first one restored.
    EXPECT_NEAR(40 * 1.08, later->pitch, 1e-9);
}

// A failed estimate is cached just like a successful one, until clearCaches.
TEST_F(DockSpaceTest, an_absent_estimate_is_kept_too) {
    host.given(kOthers, json::array({folder(), own(), own(), own()}));
    // With auto-hide on, the estimate cannot be made.
    host.autoHide = true;
    ASSERT_FALSE(space.locate());
    host.autoHide = false;
    // Still absent although auto-hide is off: the failure is kept.
    EXPECT_FALSE(space.locate());
    // Clearing the caches lets the next locate try again and succeed.
    space.clearCaches();
    EXPECT_TRUE(space.locate());
}

TEST_F(DockSpaceTest, a_reserved_dock_is_located_over_its_new_spacers) {
    host.given(kOthers, json::array({folder()}));
    host.trusted = true;
    // Only a folder in persistent-others, so there is no spacer run to report yet.
    ASSERT_FALSE(space.isReserved());
    // Absent before reserve: accessibility finds no spacer items.
    ASSERT_FALSE(space.locate());

    // reserve writes the three spacers, restarts the simulated Dock and clears the caches, so the
    // next locate reads the new layout.
    space.reserve();

    const auto place = space.locate();
    ASSERT_TRUE(place);
    // The first of the new spacer items; index 1 skips the folder.
    const QRectF first = *space.frame(host.items[otherItem(1)]);
    EXPECT_NEAR(first.x(), place->frame.x(), 1e-9);
    // The frame spans the three new spacers: three of the simulated Dock's pitches.
    EXPECT_NEAR(3 * host.pitch(), place->frame.width(), 1e-9);
}

// --- Without a Dock --------------------------------------------------------------------------

TEST(linux_dock_host, there_is_no_dock_to_hold_the_strip) {
    // A host for a platform with no Dock, checked through the same DockSpace interface.
    LinuxDockHost host;
    // The clock is a constant here: nothing in this test moves time.
    DockSpace space{host, [] { return 1'800'000'000.0; }};
    // Every query answers false or absent, and the coreDock rectangle is absent too.
    EXPECT_FALSE(space.isHorizontal());
    EXPECT_FALSE(space.canHold());
    EXPECT_FALSE(space.isReserved());
    EXPECT_FALSE(space.isSettled());
    EXPECT_FALSE(space.locate());
    EXPECT_FALSE(space.reported());
    EXPECT_FALSE(space.coreDock().rect());
    EXPECT_EQ(Tiles{}, space.items(kOthers));
    // unreserve and releaseOldPlace run without a Dock and leave persistent-others empty.
    space.unreserve();
    space.releaseOldPlace();
    EXPECT_EQ(Tiles{}, space.items(kOthers));
}

} // namespace
