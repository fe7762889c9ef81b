// The two Lua scripts that the adapter sends to Rex, run by Debian's Lua against a mock of the
// `rex` table (mock_rex.lua), so that their calls and what they return are checked.
#include "Adapters/Rex/RexAdapter.h"
#include "Support/RunProgram.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

using nlohmann::json;

// Each test drives a script the same way: `run` starts one fresh Lua process, and the mock reports
// "ok", "result" and the recorded "calls" as JSON. "result" holds the script's value on success
// and the error message on failure, so tests look at "ok" before they index into it.
class RexScriptTest : public ::testing::Test {
protected:
    // Runs `script` with the mock answering by the Lua function `answers`.
    json run(std::string_view script, const std::string& answers,
             std::optional<std::string> args = std::nullopt) {
        // The stream is a temporary that closes, and so flushes, at the end of the statement,
        // before Lua opens the file. A second run in one test truncates and rewrites both files.
        std::ofstream(home.path() / "script.lua") << script;
        std::ofstream(home.path() / "answers.lua") << answers;
        std::vector<std::string> command{
            "lua5.4", (std::filesystem::path(QUORVANE_TEST_DATA) / "Adapters/Rex/mock_rex.lua"),
            (home.path() / "answers.lua").string(), (home.path() / "script.lua").string()};
        // The mock gets the answers file, then the script file, then the script's JSON argument if
        // there is one. The snapshot script is run without it.
        if (args) {
            command.push_back(*args);
        }
        testing::Ran ran = testing::runProgram(command);
        // An assertion that returns early can't be used in a function with a result, so a failed
        // start goes on to the parse, which throws if the output isn't JSON. A script that fails
        // still ends with exit 0, since its error is part of the output.
        EXPECT_EQ(ran.ended, "exit 0") << "lua5.4 with lua-dkjson is needed (scripts/bootstrap)";
        return json::parse(ran.output);
    }

    // The calls of one method, in order.
    static std::vector<json> callsOf(const json& run, const std::string& method) {
        // Names are compared whole and the order of the calls is kept, so tests can pick a call by
        // index and count calls that were refused as well.
        std::vector<json> out;
        for (const auto& call : run["calls"]) {
            if (call["method"] == method) {
                out.push_back(call["params"]);
            }
        }
        return out;
    }

    testing::TempHome home;
};

// A Rex with app and command-line clients, three sessions (one that cannot be attached, one
// without windows), and blocks of every kind.
const std::string world = R"lua(
local terminal = "com.superlogical.terminal"
local function block(id, creator) return { block_id = id, creator_name = creator or terminal } end
local processes = {
  b1 = { pid = 11, invoked_path = "/usr/local/bin/claude", argv0 = "claude", cwd = "/src" },
  b2 = { argv0 = "-zsh", name = "zsh" },
  b3 = { name = "codex" },
  b4 = {},
  b5 = { name = "/usr/local/bin/gemini" },
  b6 = { name = "kimi" },
}
local records = {
  b3 = { { state = "working" } },
  b5 = { { state = "working", id = "task-1" } },
}
local formats = {
  b1 = { content = "one\ntwo\nthree\n" },
  b5 = { content = "cut", id = "blob-5", total = 70000 },
  b6 = { content = "cut", id = "blob-6", total = 100 },
}
local views = {
  s1 = {
    active_window_id = "w1",
    windows = {
      { window_id = "w1", label = "Window 12345678", focused_block_id = "b2",
        layers = {
          { blocks = { block("b1"), block("x", "com.superlogical.browser"), block("b2") } },
          { blocks = { block("b3"), block("b4"), block("b5"), block("b6") } },
        } },
      { window_id = "w2", zoomed_block_id = "b9", layers = {} },
    },
  },
  s3 = { windows = {} },
}
return function(method, params)
  if method == "client.list" then
    local function app(id, state, platform, transport, pid, sessions)
      return { client_id = id, connection_state = state, session_ids = sessions,
               info = { kind = "app", platform = platform },
               principal = { transport = transport, pid = pid } }
    end
    return { clients = {
      app("app-1", "connected", "macos", "unix", 4242, { "s1" }),
      { client_id = "cli", connection_state = "connected", info = { kind = "cli" } },
      app("app-2", "disconnected", "macos", "unix", 1, {}),
      app("app-3", "connected", "macos", "tcp", 2, {}),
      app("app-4", "connected", "linux", "unix", 7, {}),
      app("app-5", "connected", "windows", "unix", 8, {}),
    } }
  elseif method == "session.list" then
    return { sessions = { { session_id = "s1" }, { session_id = "s2" }, { session_id = "s3" } } }
  elseif method == "session.attach" then
    if params.session_id == "s2" then return nil, "not allowed" end
    return { view = views[params.session_id] }
  end
  local name = string.match(method, "^com%.superlogical%.terminal%.(.*)$")
  local id = params.block_id
  if name == "process" then return { foreground = processes[id] }
  elseif name == "program_status" then return { records = records[id] }
  elseif name == "title" then return { title = "title " .. id }
  elseif name == "format" then return formats[id]
  elseif name == "size" then
    if id == "b1" then return { rows = 2 } end
    return nil, "no size"
  elseif name == "blob_read" then return { data = "tail of " .. params.args.id .. "\nlast" }
  end
  return nil, "unexpected " .. method
end
)lua";

// Of the clients, app-1 and app-4 pass. "cli" isn't an app, app-2 is disconnected, app-3 comes
// over tcp and app-5 runs on windows. Session s2 refuses to be attached and is left out without
// failing the snapshot, while s3 stays although it has no windows.
TEST_F(RexScriptTest, SnapshotGathersAppsSessionsWindowsAndAgentScreens) {
    json result = run(RexAdapter::rexSnapshotScript(), world);
    ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
    json expected = json::parse(R"({
      "apps": [{"id": "app-1", "pid": 4242, "sessions": ["s1"]}, {"id": "app-4", "pid": 7}],
      "sessions": [
        {"id": "s1", "active": "w1", "windows": [
          {"id": "w1", "label": "Window 12345678", "focused": "b2", "panes": [
            {"id": "b1", "pid": 11, "program": "/usr/local/bin/claude", "cwd": "/src",
             "title": "title b1", "screen": "three\n"},
            {"id": "b2", "program": "-zsh", "title": "title b2"},
            {"id": "b3", "program": "codex", "title": "title b3",
             "records": [{"state": "working"}]},
            {"id": "b4", "title": "title b4"},
            {"id": "b5", "program": "/usr/local/bin/gemini", "title": "title b5",
             "records": [{"state": "working", "id": "task-1"}],
             "screen": "tail of blob-5\nlast"},
            {"id": "b6", "program": "kimi", "title": "title b6", "screen": "tail of blob-6\nlast"}
          ]},
          {"id": "w2", "zoomed": "b9"}
        ]},
        {"id": "s3"}
      ]})");
    // Key order doesn't matter in this comparison, but absent keys do: a value that Rex didn't
    // give must be left out, not sent as null. The screen of b1 is "three\n" because the newline
    // at the end opens an empty row, so its last 2 rows are "three" and "".
    EXPECT_EQ(result["result"], expected) << result["result"].dump(2);
    // The snapshot decodes into the adapter's model.
    auto snapshot = RexAdapter::Snapshot::decode(result["result"].dump());
    EXPECT_EQ(snapshot.sessions.at(0).windows.at(0).panes.size(), 6u);

    EXPECT_EQ(callsOf(result, "client.list").size(), 1u);
    EXPECT_EQ(callsOf(result, "session.list").size(), 1u);
    // The refused attach to s2 counts too, hence three calls for two sessions in the result.
    EXPECT_EQ(callsOf(result, "session.attach").size(), 3u);
    // Screens only of blocks that may show an agent: not shells, not without a program, not
    // when an id-less record reports the state.
    std::vector<std::string> formatted;
    for (const auto& params : callsOf(result, "com.superlogical.terminal.format")) {
        formatted.push_back(params["block_id"]);
        EXPECT_EQ(params["args"], json::parse(R"({"trim": true, "max_bytes": 65536})"));
        EXPECT_EQ(params["session_id"], "s1");
    }
    // This leaves out b2, a login shell, b3, whose record has no id, and b4, which has no program.
    // b5 also has a working record, but with an id, so its screen is still read.
    EXPECT_EQ(formatted, (std::vector<std::string>{"b1", "b5", "b6"}));
    auto blobs = callsOf(result, "com.superlogical.terminal.blob_read");
    // The two blobs are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(blobs.size(), 2u);
    // A total above the 65536 bytes asked for makes the script read the end of the blob: 70000 -
    // 65536 = 4464. The blob's text then replaces the "cut" content.
    EXPECT_EQ(blobs[0]["args"],
              json::parse(R"({"id": "blob-5", "offset": 4464, "max_bytes": 131072})"));
    // With a total of 100 the same subtraction would be negative, so the offset stops at 0. The
    // blob is read even for a total this small.
    EXPECT_EQ(blobs[1]["args"],
              json::parse(R"({"id": "blob-6", "offset": 0, "max_bytes": 131072})"));
    // The blocks b1 to b6 are asked for their process. Block "x" has another creator, and a
    // seventh call would mean that it was no longer skipped.
    EXPECT_EQ(callsOf(result, "com.superlogical.terminal.process").size(), 6u);
}

TEST_F(RexScriptTest, SnapshotKeepsTheBlocksLastRows) {
    struct Case {
        std::string content;
        std::string rows; // Lua expression; nil for no size answer
        std::string screen;
    };
    // Rows are counted from the end, with the text split at newlines. "one\ntwo\n" has the rows
    // "one", "two" and "", so its last row is empty, while "one\ntwo" ends in "two". A row count
    // above the number of lines keeps the whole text.
    const std::vector<Case> cases{
        {"one\ntwo\n", "1", ""},
        {"one\ntwo", "1", "two"},
        {"one\ntwo", "5", "one\ntwo"},
        {"", "3", ""},
    };
    for (const auto& c : cases) {
        std::string answers = R"lua(
return function(method, params)
  if method == "client.list" then return {} end
  if method == "session.list" then return { sessions = { { session_id = "s" } } } end
  if method == "session.attach" then
    return { view = { windows = { { window_id = "w", layers = { { blocks = {
      { block_id = "b", creator_name = "com.superlogical.terminal" } } } } } } } }
  end
  if method:find("process$") then return { foreground = { name = "claude" } } end
  if method:find("format$") then return { content = )lua" +
                              json(c.content).dump() + R"lua( } end
  if method:find("size$") then return { rows = )lua" +
                              c.rows + R"lua( } end
  return {}
end)lua";
        json result = run(RexAdapter::rexSnapshotScript(), answers);
        ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
        // `result` isn't const, so indexing something absent yields null instead of failing. A
        // missing pane or screen therefore shows up as an unequal value.
        EXPECT_EQ(result["result"]["sessions"][0]["windows"][0]["panes"][0]["screen"], c.screen)
            << json(c.content).dump() << " rows " << c.rows;
        // The client list was answered with an empty table. That counts as an answer, so the
        // snapshot succeeds and merely has no "apps".
        EXPECT_FALSE(result["result"].contains("apps"));
    }
}

// A nil answer to either list ends the snapshot. Its message becomes the result, and a nil without
// a message gets a fixed text instead.
TEST_F(RexScriptTest, SnapshotFailsWhenARequiredListHasNoAnswer) {
    json failed = run(RexAdapter::rexSnapshotScript(),
                      "return function(method) return nil, 'permission denied' end");
    EXPECT_FALSE(failed["ok"].get<bool>());
    EXPECT_EQ(failed["result"], "permission denied");
    // The client list is answered here, so the failure can come only from the session list.
    json silent = run(RexAdapter::rexSnapshotScript(), R"lua(
return function(method)
  if method == "client.list" then return { clients = {} } end
  return nil
end)lua");
    EXPECT_EQ(silent["result"], "no answer from Rex");
}

// "cli" stands first and is connected, so a script that took the first client instead of the one
// named in its argument would be noticed. Methods not named here return an empty table, which
// counts as an answer.
const std::string newTabAnswers = R"lua(
return function(method, params)
  if method == "client.list" then
    return { clients = { { client_id = "cli", connection_state = "connected" },
                         { client_id = "app-1", connection_state = "connected" },
                         { client_id = "app-2", connection_state = "connecting" } } }
  elseif method == "session.new_window" then
    if params.session_id == "gone" then return nil, "session gone is not there" end
    return { window_id = "w9" }
  end
  return {}
end)lua";

// The argument is JSON with escaped slashes and a space in the folder; it must reach Rex decoded,
// as "/src/a b".
TEST_F(RexScriptTest, NewTabOpensAShellWindowAndShowsItInTheApp) {
    json result = run(RexAdapter::rexNewTabScript(), newTabAnswers,
                      R"({"app":"app-1","cwd":"\/src\/a b","session":"s1"})");
    ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
    EXPECT_EQ(result["result"], "w9");
    std::vector<std::string> methods;
    for (const auto& call : result["calls"]) {
        methods.push_back(call["method"]);
    }
    // The mock records the sleep among the calls, so the whole sequence is compared. The window
    // has to be opened before the last two calls, as both need the id "w9" that opening it
    // returns.
    EXPECT_EQ(methods,
              (std::vector<std::string>{"client.list", "session.attach", "session.new_window",
                                        "rex.sleep", "client.perform", "session.focus_window"}));
    const auto& calls = result["calls"];
    EXPECT_EQ(calls[1]["params"], json::parse(R"({"session_id": "s1"})"));
    // The window is opened unfocused; showing it is left to the calls that follow the pause.
    EXPECT_EQ(calls[2]["params"], json::parse(R"({"session_id": "s1", "focus": false,
        "layout": {"block": {"flavor": "com.superlogical.terminal.shell",
                             "options": {"cwd": "/src/a b"}}}})"));
    EXPECT_EQ(calls[3]["params"]["seconds"], 0.1);
    EXPECT_EQ(calls[4]["params"], json::parse(R"({"client_id": "app-1",
        "action": "session.select", "args": {"session_id": "s1", "window_id": "w9"}})"));
    EXPECT_EQ(calls[5]["params"], json::parse(R"({"session_id": "s1", "window_id": "w9"})"));

    // Without a folder the block has no options.
    json plain =
        run(RexAdapter::rexNewTabScript(), newTabAnswers, R"({"app":"app-1","session":"s1"})");
    // The "options" key must be absent altogether, not present and empty.
    EXPECT_EQ(plain["calls"][2]["params"]["layout"],
              json::parse(R"({"block": {"flavor": "com.superlogical.terminal.shell"}})"));
}

// The number of recorded calls shows where the script stopped, so that a failure leaves no later
// step done.
TEST_F(RexScriptTest, NewTabStopsAtTheFirstProblem) {
    json disconnected =
        run(RexAdapter::rexNewTabScript(), newTabAnswers, R"({"app":"app-2","session":"s1"})");
    EXPECT_FALSE(disconnected["ok"].get<bool>());
    EXPECT_EQ(disconnected["result"], "the Rex app isn't connected");
    // app-2 is listed as "connecting", which isn't enough. The script ends after the client list,
    // before it touches the session.
    EXPECT_EQ(disconnected["calls"].size(), 1u);

    json gone =
        run(RexAdapter::rexNewTabScript(), newTabAnswers, R"({"app":"app-1","session":"gone"})");
    EXPECT_EQ(gone["result"], "session gone is not there");
    // The three calls are the client list, the attach and the refused new window. No pause,
    // selection or focus follows.
    EXPECT_EQ(gone["calls"].size(), 3u);

    json silent = run(RexAdapter::rexNewTabScript(), "return function() return nil end",
                      R"({"app":"app-1","session":"s1"})");
    EXPECT_EQ(silent["result"], "no answer from Rex");
}

} // namespace
} // namespace quorvane
