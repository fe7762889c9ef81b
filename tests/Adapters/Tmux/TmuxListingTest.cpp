/*
 * Pins down how tmux listings become panes, clients and workspaces, using only text and values
 * built in memory. The output of one run is split at a mark into a pane part and a client part,
 * and each line is parsed into fields separated by 0x1f. The panes are then reduced to the visible
 * ones or grouped by window. Most rows start out well formed and have single fields changed.
 */
#include "Adapters/Tmux/TmuxAdapter.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Pane = TmuxAdapter::Pane;
using Client = TmuxAdapter::Client;

// Puts the separator before each field but the first, so 14 fields give 13 separators and empty
// fields keep their place.
std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t at = 0; at < fields.size(); ++at) {
        line += (at == 0 ? "" : "\x1f") + fields[at];
    }
    return line;
}

// One valid row in the order of the pane format. Tests overwrite fields by index: 4 is the
// automatic naming flag, 6 the count of attached clients, 7 the tty.
std::vector<std::string> paneFields() {
    return {"%1",         "$0",     "@1",    "claude", "1", "1", "2",
            "/dev/pts/3", "claude", "17000", "title",  "0", "1", "/home/dev/src"};
}

TEST(TmuxListing, FormatsNameEveryVariableInOrder) {
    const std::string& pane = TmuxAdapter::paneFormat();
    EXPECT_TRUE(pane.starts_with("#{pane_id}\x1f#{session_id}\x1f#{window_id}")) << pane;
    EXPECT_TRUE(pane.ends_with("#{pane_active}\x1f#{pane_current_path}")) << pane;
    // Thirteen separators mean fourteen variables, the number of fields a row needs to be parsed.
    EXPECT_EQ(std::count(pane.begin(), pane.end(), '\x1f'), 13);
    EXPECT_NE(pane.find("\x1f#{automatic-rename}\x1f"), std::string::npos);
    EXPECT_EQ(TmuxAdapter::clientFormat(),
              "#{client_name}\x1f#{client_pid}\x1f#{client_activity}\x1f#{session_id}\x1f"
              "#{pane_current_path}");
}

TEST(TmuxListing, PaneRows) {
    auto pane = TmuxAdapter::parsePane(joined(paneFields()));
    ASSERT_TRUE(pane);
    EXPECT_EQ(*pane, (Pane{.id = "%1",
                           .sessionID = "$0",
                           .windowID = "@1",
                           .windowName = "claude",
                           .autoNamed = true,
                           .active = true,
                           .attached = true,
                           .tty = "pts/3",
                           .command = "claude",
                           .activity = "17000",
                           .title = "title",
                           .zoomed = false,
                           .paneActive = true,
                           .path = "/home/dev/src"}));

    // Thirteen fields are too few; surplus separators stay in the path.
    auto fields = paneFields();
    fields.pop_back();
    EXPECT_FALSE(TmuxAdapter::parsePane(joined(fields)));
    // The literal is split because a hex escape takes every hex digit that follows: "\x1fb" would
    // be one escape, not a separator and a b.
    fields.push_back("/a\x1f"
                     "b\x1f");
    EXPECT_EQ(TmuxAdapter::parsePane(joined(fields))->path, "/a\x1f"
                                                            "b\x1f");

    // "session_attached" counts clients; only "0" is detached. Only "/dev/" goes from a tty.
    fields = paneFields();
    fields[6] = "0";
    fields[7] = "pts/4";
    fields[4] = "0";
    auto detached = TmuxAdapter::parsePane(joined(fields));
    EXPECT_FALSE(detached->attached);
    EXPECT_FALSE(detached->autoNamed);
    EXPECT_EQ(detached->tty, "pts/4");
    // The prefix is removed once, so the second "dev/" remains.
    fields[7] = "/dev/dev/pts/4";
    EXPECT_EQ(TmuxAdapter::parsePane(joined(fields))->tty, "dev/pts/4");

    // Empty fields count; empty lines and short rows are dropped without notice.
    std::string listing = "\n" + joined(paneFields()) + "\nshort\x1frow\n\n" +
                          joined(std::vector<std::string>(14, "")) + "\n";
    auto panes = TmuxAdapter::parsePanes(listing);
    // The row of fourteen empty fields is kept, since its thirteen separators make it a line that
    // is not empty; the two-field row goes.
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[1], Pane{.attached = true}); // only "0" is detached
    EXPECT_TRUE(TmuxAdapter::parsePanes("").empty());
}

TEST(TmuxListing, ClientRows) {
    std::string good = joined({"/dev/pts/5", "4242", "1700000000", "$1", "/home/dev"});
    EXPECT_EQ(TmuxAdapter::parseClient(good), (Client{.name = "/dev/pts/5",
                                                      .pid = 4242,
                                                      .activity = 1700000000,
                                                      .sessionID = "$1",
                                                      .path = "/home/dev"}));
    struct Case {
        std::vector<std::string> fields;
        bool kept;
    };
    // A client row needs exactly five fields, so unlike a pane row it is refused with a surplus
    // one. Numbers may carry a sign but no trailing space. The pid has to fit 32 bits: 2147483648
    // is one too many, while -2147483648 passes. The activity takes the largest signed 64-bit
    // value.
    const std::vector<Case> cases{
        {{"c", "+7", "-3", "$1", ""}, true},
        {{"c", "7", "3", "$1", "", "extra"}, false},
        {{"c", "7", "3", "$1"}, false},
        {{"c", "x7", "3", "$1", ""}, false},
        {{"c", "", "3", "$1", ""}, false},
        {{"c", "7", "", "$1", ""}, false},
        {{"c", "7 ", "3", "$1", ""}, false},
        {{"c", "2147483648", "3", "$1", ""}, false},
        {{"c", "-2147483648", "9223372036854775807", "$1", ""}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TmuxAdapter::parseClient(joined(c.fields)).has_value(), c.kept)
            << joined(c.fields);
    }
    auto clients = TmuxAdapter::parseClients(joined(cases[1].fields) + "\n" + good + "\n\n");
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].pid, 4242);
}

// The split falls on the last line that is exactly the mark, and that line goes to neither half.
// Without such a line everything counts as panes, as when an "x" stands in front of the mark.
TEST(TmuxListing, OneRunsListingsSplitAtTheLastMark) {
    const std::string mark = TmuxAdapter::listingMark();
    std::string pane = joined(paneFields());
    std::string client = joined({"/dev/pts/5", "4242", "1700000000", "$1", "/home/dev"});
    struct Case {
        std::string output;
        std::string panes;
        std::string clients;
    };
    const std::vector<Case> cases{
        {pane + "\n" + pane + "\n" + mark + "\n" + client + "\n", pane + "\n" + pane + "\n",
         client + "\n"},
        {mark + "\n" + client + "\n", "", client + "\n"},
        {pane + "\n" + mark + "\n", pane + "\n", ""},
        {pane + "\n" + mark, pane + "\n", ""},
        {pane + "\n", pane + "\n", ""},
        {"", "", ""},
        // A window named with line breaks around the mark.
        {"a\n" + mark + "\nb\n" + mark + "\n" + client + "\n", "a\n" + mark + "\nb\n",
         client + "\n"},
        {"x" + mark + "\n" + client + "\n", "x" + mark + "\n" + client + "\n", ""},
    };
    for (const auto& c : cases) {
        auto [panes, clients] = TmuxAdapter::splitListings(c.output);
        EXPECT_EQ(panes, c.panes) << c.output;
        EXPECT_EQ(clients, c.clients) << c.output;
    }
}

// A row of window `window` of session `session`.
Pane row(std::string id, std::string session, std::string window) {
    return Pane{.id = std::move(id),
                .sessionID = std::move(session),
                .windowID = std::move(window),
                .windowName = "zsh",
                .autoNamed = true,
                .active = false,
                .attached = true,
                .tty = "pts/1",
                .command = "zsh",
                .activity = "1",
                .title = "host",
                .zoomed = false,
                .paneActive = false,
                .path = "/src"};
}

TEST(TmuxListing, VisiblePanes) {
    auto shown = row("%1", "$0", "@1");
    shown.active = true;
    auto zoomedOut = shown;
    zoomedOut.id = "%2";
    zoomedOut.zoomed = true;
    auto zoomedIn = zoomedOut;
    zoomedIn.id = "%3";
    zoomedIn.paneActive = true;
    auto inactiveWindow = row("%4", "$0", "@2");
    auto otherSession = shown;
    otherSession.id = "%5";
    otherSession.sessionID = "$1";
    std::vector<Pane> panes{shown, zoomedOut, zoomedIn, inactiveWindow, otherSession};

    // Asking for $0 alone drops %5, and %4 is in an inactive window. A zoomed window shows only
    // its active pane, so %2 is hidden and %3 stays; %1 is not zoomed and needs no active flag on
    // the pane.
    EXPECT_EQ(TmuxAdapter::tmuxVisiblePanes(panes, {"$0"}), (std::set<std::string>{"%1", "%3"}));
    EXPECT_TRUE(TmuxAdapter::tmuxVisiblePanes(panes, {}).empty());
}

TEST(TmuxListing, WindowsBecomeWorkspaces) {
    const ScreenReading working{ScreenReading::State::working, 1, true, false};
    // @1 is linked into sessions $0 and $1 and is the active window of $1 only.
    auto a = row("%1", "$0", "@1");
    a.title = "✳ Fix the parser";
    auto b = row("%2", "$0", "@1");
    b.paneActive = true;
    b.path = "/src/b";
    auto aLinked = a;
    aLinked.sessionID = "$1";
    aLinked.active = true;
    auto bLinked = b;
    bLinked.sessionID = "$1";
    bLinked.active = true;
    // @2: named by the user; its topic still comes from a pane title.
    auto named = row("%3", "$0", "@2");
    named.autoNamed = false;
    named.windowName = "notes";
    named.title = "⠂ Write docs";
    named.path = "";
    // @3: automatically named, agent in the second pane, no topic; zoomed on that pane,
    // active in an attached session.
    auto plain = row("%4", "$0", "@3");
    plain.zoomed = true;
    plain.active = true;
    auto agentPane = row("%5", "$0", "@3");
    agentPane.zoomed = true;
    agentPane.active = true;
    agentPane.paneActive = true;
    // @4: active in a detached session, so not selected.
    auto detached = row("%6", "$2", "@4");
    detached.active = true;
    detached.attached = false;

    // Eight rows cover four windows. The linked rows of @1 must join the workspace of its first
    // rows, not add a fifth.
    std::vector<Pane> panes{a, b, named, plain, agentPane, aLinked, bLinked, detached};
    std::map<std::string, ScreenReading> screens{{"%1", working}, {"%3", working}};
    std::map<std::string, std::string> agents{{"%1", "claude"}, {"%5", "codex"}};
    auto result = TmuxAdapter::tmuxWorkspaces(panes, screens, {"%2", "%5"}, agents);

    ASSERT_EQ(result.size(), 4u);
    const auto& [linked, linkedSession] = result[0];
    // The session is that of the window's first row, even though the window is active only in $1.
    EXPECT_EQ(linkedSession, "$0");
    EXPECT_EQ(linked.id, "@1");
    EXPECT_EQ(linked.title, "Fix the parser");
    EXPECT_EQ(linked.topic, "Fix the parser");
    EXPECT_EQ(linked.name, std::nullopt);
    // Neither row of $0 is active; the linked rows of the attached session $1 make the window
    // selected.
    EXPECT_TRUE(linked.selected);
    // The folder follows the active pane %2, not %1 where the agent runs.
    EXPECT_EQ(linked.folder, "/src/b");
    // Four rows name @1, but each pane appears once. Visibility comes from the set passed in,
    // which holds %2 and not %1.
    ASSERT_EQ(linked.terminals.size(), 2u);
    EXPECT_EQ(linked.terminals[0],
              (ToolTerminal{
                  .id = "%1", .tty = "pts/1", .visible = false, .screen = working, .records = {}}));
    EXPECT_EQ(
        linked.terminals[1],
        (ToolTerminal{.id = "%2", .tty = "pts/1", .visible = true, .screen = {}, .records = {}}));

    const auto& userNamed = result[1].first;
    // A user's name wins over the topic for the title, while the topic is still kept separately.
    EXPECT_EQ(userNamed.title, "notes");
    EXPECT_EQ(userNamed.name, "notes");
    EXPECT_EQ(userNamed.topic, "Write docs");
    EXPECT_EQ(userNamed.folder, std::nullopt);
    EXPECT_FALSE(userNamed.selected);

    const auto& zoomed = result[2].first;
    // With no topic and no user's name, the agent of %5 gives the title: "codex" becomes "Codex",
    // ahead of the window name "zsh".
    EXPECT_EQ(zoomed.title, "Codex");
    EXPECT_EQ(zoomed.name, std::nullopt);
    EXPECT_EQ(zoomed.topic, std::nullopt);
    EXPECT_TRUE(zoomed.selected);

    EXPECT_FALSE(result[3].first.selected);
    EXPECT_EQ(result[3].second, "$2");
    // There is no topic and no agent here, so the window name is left as the title.
    EXPECT_EQ(result[3].first.title, "zsh");

    EXPECT_TRUE(TmuxAdapter::tmuxWorkspaces({}, {}, {}, {}).empty());
}

// A server that cannot be reached or a missing tmux counts as offline; a timeout does not.
// Matching minds case: the same words with capitals are not recognised.
TEST(TmuxListing, OfflineTexts) {
    EXPECT_TRUE(TmuxAdapter::tmuxOffline("tmux -u: no server running on /tmp/tmux-0/default"));
    EXPECT_TRUE(TmuxAdapter::tmuxOffline("tmux -u: error connecting to /tmp/x (No such file)"));
    EXPECT_TRUE(TmuxAdapter::tmuxOffline("tmux: not found"));
    EXPECT_FALSE(TmuxAdapter::tmuxOffline("tmux: timed out"));
    EXPECT_FALSE(TmuxAdapter::tmuxOffline("tmux -u: No Server Running"));
}

} // namespace
} // namespace quorvane
