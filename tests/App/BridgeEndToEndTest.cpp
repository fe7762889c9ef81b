// The whole app end to end, with nothing inside it replaced: the coordinator under a temporary
// HOME, a private tmux server whose pane runs a stand-in agent "claude", the real quorvane-hook
// run by that agent, and a real TLS WebSocket phone paired by the one-time code. Outside the
// app only the desktop is stood in for: a terminal "application" (a desktop entry and the tmux
// client it runs). There is no display, so bringing it to the front does nothing and fails
// nothing.
#include "App/Bridge.h"
#include "DeckServer/DeckServerFixture.h"
#include "Platform/Paths.h"
#include "Support/FileText.h"
#include "Support/TestChild.h"
#include "Support/TmuxServer.h"

#include <fstream>
#include <sstream>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane::testing {
namespace {

class BridgeEndToEndTest : public DeckServerFixture {
protected:
    BridgeEndToEndTest() {
        // The stand-in agent: a copy of the shell named "claude", so that its process, the
        // pane's foreground command and the hook helper's parent are all "claude".
        std::filesystem::copy_file("/bin/dash", tmux.bin() / "claude");
        auto applications = home.path() / ".local/share/applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "standin-terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stand-in Terminal\n"
               "Exec=standin-terminal\n";
        std::ofstream(events / "working.json")
            << R"({"session_id":"s-1","hook_event_name":"UserPromptSubmit","cwd":"/tmp"})";
        std::ofstream(events / "blocked.json")
            << R"({"session_id":"s-1","hook_event_name":"PermissionRequest","cwd":"/tmp"})";
    }

    ~BridgeEndToEndTest() override {
        bridge.reset();
        for (int i = 0; i < 100 && io.poll() > 0; ++i) {
        }
    }

    // Session "work": window @agent holds the agent's pane beside a shell, which is the
    // active pane; a second window, with a plain shell, is the one on screen.
    void startTmux() {
        tmux.tmux(
            {"new-session", "-d", "-s", "work", "-x", "120", "-y", "40", "-n", "agent", "claude"});
        agentPane = tmux.display("work:agent", "#{pane_id}");
        agentWindow = tmux.display("work:agent", "#{window_id}");
        tmux.tmux({"split-window", "-t", agentPane, "sh"});
        std::filesystem::create_directories(onScreen);
        tmux.tmux({"new-window", "-t", "work", "-n", "other", "-c", onScreen.string(), "sh"});
        // The terminal application showing tmux: a client on a terminal of its own, marked as
        // launched from the desktop entry.
        std::string entry =
            (home.path() / ".local/share/applications/standin-terminal.desktop").string();
        std::vector<std::string> environment = tmux.environment();
        environment.push_back("TMUX_TMPDIR=" + tmux.folder().string());
        terminal = std::make_unique<TestChild>(
            TestChild::Spec{.arguments = {"sh", "-c",
                                          "export GIO_LAUNCHED_DESKTOP_FILE='" + entry +
                                              "'; export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; "
                                              "exec tmux -u -f /dev/null attach -t work"},
                            .environment = environmentWith(environment),
                            .terminal = TestChild::Terminal{120, 40}});
    }

    // The agent runs the hook helper for its event, as its hook settings make it.
    void hook(const std::string& event, const std::string& file) {
        tmux.tmux({"send-keys", "-t", agentPane, "-l",
                   std::string(QUORVANE_HOOK_PROGRAM) + " claude " + event + " < '" +
                       (events / file).string() + "'"});
        tmux.tmux({"send-keys", "-t", agentPane, "Enter"});
    }

    void makeBridge() {
        Bridge::Setup setup;
        setup.home = home.path();
        setup.applicationSupport = paths::applicationSupportPath();
        setup.deckFolder = home.path() / ".config/quorvane";
        setup.port = 0;
        setup.serverOptions = options;
        setup.agents = Agents::Setup::standard();
        setup.agents.home = home.path();
        setup.agents.socket = setup.applicationSupport / "agents.sock";
        setup.agents.sessionsFile = setup.applicationSupport / "sessions.json";
        setup.agents.helper = std::filesystem::path(QUORVANE_HOOK_PROGRAM);
        std::filesystem::create_directories(setup.applicationSupport);
        bridge = std::make_unique<Bridge>(io.get_executor(), std::move(setup));
    }

    Awaitable<std::unique_ptr<PhoneClient>> pairBridgePhone(std::string* token = nullptr) {
        DeckServer& server = bridge->server();
        server.startPairing();
        if (server.pairing().kind != PairingState::Kind::waiting) {
            throw std::runtime_error("No pairing link is shown.");
        }
        auto shown = PairingLink::fromUrl(server.pairing().text);
        if (!shown) {
            throw std::runtime_error("The pairing link does not read.");
        }
        PhoneClient::Options o;
        o.fingerprint = shown->fingerprint;
        auto client = co_await PhoneClient::connect(shown->port, o);
        std::string pair = pairText(shown->code, "Pixel");
        co_await client->send(pair);
        json paired = parse(co_await client->receive());
        EXPECT_EQ(paired["type"], "paired");
        if (token != nullptr) {
            *token = paired.value("token", "");
        }
        co_return client;
    }

    // The key whose id ends in `key` in the next deck where it shows `label`.
    static Awaitable<std::optional<json>> deckWithLabel(PhoneClient& phone, std::string key,
                                                        std::string label,
                                                        std::chrono::seconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (auto now = deadline - limit; now < deadline; now = std::chrono::steady_clock::now()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            auto text = co_await phone.receive(left);
            if (!text) {
                co_return std::nullopt;
            }
            json message = json::parse(*text);
            if (message["type"] != "deck") {
                continue;
            }
            for (const auto& shown : message["deck"]["keys"]) {
                if (shown.is_object() && shown.value("id", "").ends_with(key) &&
                    shown.value("label", "") == label) {
                    co_return shown;
                }
            }
        }
        co_return std::nullopt;
    }

    // The id of the first key of the next deck that `matches`.
    static Awaitable<std::string> keyWhere(PhoneClient& phone,
                                           std::function<bool(const json&)> matches) {
        for (;;) {
            auto text = co_await phone.receive();
            if (!text) {
                throw std::runtime_error("The phone was closed.");
            }
            json message = json::parse(*text);
            if (message["type"] != "deck") {
                continue;
            }
            for (const auto& shown : message["deck"]["keys"]) {
                if (shown.is_object() && matches(shown)) {
                    co_return shown.value("id", "");
                }
            }
        }
    }

    Awaitable<void> press(PhoneClient& phone, std::string key) {
        std::string down = keyText("down", key);
        std::string up = keyText("up", key);
        co_await phone.send(down);
        co_await phone.send(up);
    }

    // The working folders of the panes of the windows made after the first two.
    std::vector<std::string> newWindowFolders() const {
        std::istringstream listing(tmux.tmux(
            {"list-windows", "-t", "work", "-F", "#{window_index} #{pane_current_path}"}));
        std::vector<std::string> folders;
        int count = 0;
        for (std::string line; std::getline(listing, line);) {
            if (++count > 2) {
                folders.push_back(line.substr(line.find(' ') + 1));
            }
        }
        return folders;
    }

    TmuxServer tmux;
    std::filesystem::path events = tmux.folder();
    std::filesystem::path onScreen = tmux.folder() / "on screen";
    std::string agentPane;
    std::string agentWindow;
    std::unique_ptr<TestChild> terminal;
    std::unique_ptr<Bridge> bridge;
    // The coordinator serves phones, hears hooks and shows tmux with its two windows.
    std::function<bool()> listening = [this] {
        auto tool = bridge->selectedTool();
        return bridge->server().port() != 0 && bridge->agents().listening() && tool &&
               tool->plugin == "tmux" && tool->workspaces == 2;
    };
};

TEST_F(BridgeEndToEndTest, AHookEventReachesThePhoneAndAPressFocusesTheAgentsPane) {
    startTmux();
    makeBridge();
    bridge->choose("tmux");

    // The conditions and texts are named before they are awaited (g++ 12 destroys a closure
    // or aggregate temporary inside a co_await expression twice).
    std::function<bool()> focused = [&] {
        return tmux.display(agentPane, "#{window_active}#{pane_active}") == "11";
    };
    run([&]() -> Awaitable<void> {
        CO_ASSERT(co_await eventually(listening));
        auto phone = co_await pairBridgePhone();
        const std::string agentKey = "/tmux/" + agentWindow;

        hook("PermissionRequest", "blocked.json");
        auto blocked = co_await deckWithLabel(*phone, agentKey, "BLOCKED");
        CO_ASSERT(blocked.has_value());
        EXPECT_EQ(bridge->agents().sessions().inTerminals().size(), 1U);

        // A press brings the agent's window and pane forward in the client that the terminal
        // application shows; without a display that application stays where it is, and the
        // press fails nothing (the run log stays empty).
        std::string key = (*blocked)["id"];
        std::string down = keyText("down", key);
        std::string up = keyText("up", key);
        co_await phone->send(down);
        co_await phone->send(up);
        CO_ASSERT(co_await eventually(focused));

        hook("UserPromptSubmit", "working.json");
        auto working = co_await deckWithLabel(*phone, agentKey, "WORKING");
        CO_ASSERT(working.has_value());
        EXPECT_EQ((*working)["id"], key);
        EXPECT_EQ(fileText(home.path() / ".config/quorvane/deck.log"), "");
    });
}

TEST_F(BridgeEndToEndTest, ARestartKeepsTheAgentsStatusAndThePairedPhone) {
    startTmux();
    makeBridge();
    bridge->choose("tmux");
    std::string token;
    const std::string agentKey = "/tmux/" + agentWindow;
    run([&]() -> Awaitable<void> {
        CO_ASSERT(co_await eventually(listening));
        auto phone = co_await pairBridgePhone(&token);
        hook("PermissionRequest", "blocked.json");
        auto blocked = co_await deckWithLabel(*phone, agentKey, "BLOCKED");
        CO_ASSERT(blocked.has_value());
        phone->drop();
    });
    bridge.reset();
    for (int i = 0; i < 100 && io.poll() > 0; ++i) {
    }
    io.restart();
    makeBridge();
    run([&]() -> Awaitable<void> {
        CO_ASSERT(co_await eventually(listening));
        EXPECT_EQ(bridge->selectedTool()->plugin, "tmux");
        PhoneClient::Options known;
        known.fingerprint = bridge->server().fingerprint();
        auto phone = co_await PhoneClient::connect(bridge->server().port(), known);
        std::string hello = helloText(token);
        co_await phone->send(hello);
        auto blocked = co_await deckWithLabel(*phone, agentKey, "BLOCKED");
        CO_ASSERT(blocked.has_value());
    });
}

TEST_F(BridgeEndToEndTest, NewKeysOpenATmuxWindowInTheirFolderOrThatOfTheTabOnScreen) {
    startTmux();
    auto code = home.path() / "code";
    std::filesystem::create_directories(code);
    std::filesystem::create_directories(home.path() / ".config/quorvane");
    std::ofstream(home.path() / ".config/quorvane/deck.json")
        << "{ layout: { columns: 4, rows: 2 }, pages: { home: {"
           " keys: [{ repeat: 'workspaces', use: 'workspace' },"
           " { title: 'code', press: [{ new: '~/code' }] }],"
           " empty: { press: ['new'] } } } }";
    makeBridge();
    bridge->choose("tmux");
    std::function<bool()> oneNew = [&] { return newWindowFolders().size() == 1; };
    std::function<bool()> twoNew = [&] { return newWindowFolders().size() == 2; };
    run([&]() -> Awaitable<void> {
        CO_ASSERT(co_await eventually(listening));
        auto phone = co_await pairBridgePhone();
        std::function<bool(const json&)> titledCode = [](const json& key) {
            return key.value("title", "") == "code";
        };
        std::string codeKey = co_await keyWhere(*phone, titledCode);
        co_await press(*phone, codeKey);
        CO_ASSERT(co_await eventually(oneNew));
        EXPECT_EQ(newWindowFolders().at(0), code.string());

        // The new window is on screen now: a blank key opens the next one in its folder.
        std::function<bool(const json&)> blank = [](const json& key) {
            return key.value("id", "").find(".empty/") != std::string::npos;
        };
        std::string emptyKey = co_await keyWhere(*phone, blank);
        co_await press(*phone, emptyKey);
        CO_ASSERT(co_await eventually(twoNew));
        EXPECT_EQ(newWindowFolders().at(1), code.string());
        EXPECT_EQ(fileText(home.path() / ".config/quorvane/deck.log"), "");
    });
}

} // namespace
} // namespace quorvane::testing
