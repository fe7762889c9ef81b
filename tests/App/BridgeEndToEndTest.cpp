// The whole app end to end, with nothing inside it replaced: the coordinator under a temporary
// HOME, a private tmux server whose pane runs a stand-in agent "claude", the real quorvane-hook
// run by that agent, and a real TLS WebSocket phone paired by the one-time code. Outside the
// app only the desktop is stood in for: a terminal "application" (a desktop entry and the tmux
// client it runs) and gtk-launch, which records what it was asked to bring to the front.
#include "App/Bridge.h"
#include "DeckServer/DeckServerFixture.h"
#include "Support/PtyChild.h"
#include "Support/TmuxServer.h"

#include <fstream>
#include <sstream>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane::testing {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts a folder first on this process's PATH for its lifetime.
class PathFirst {
public:
    explicit PathFirst(const std::filesystem::path& folder) {
        const char* path = std::getenv("PATH");
        old_ = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (folder.string() + ":" + old_).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", old_.c_str(), 1); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::string old_;
};

class BridgeEndToEndTest : public DeckServerFixture {
protected:
    BridgeEndToEndTest() {
        // The stand-in agent: a copy of the shell named "claude", so that its process, the
        // pane's foreground command and the hook helper's parent are all "claude".
        std::filesystem::copy_file("/bin/dash", tmux.bin() / "claude");
        tmux.script("gtk-launch", "echo \"$@\" >> '" + launched.string() + "'");
        // The app's commands search the login shell's PATH, which the profile in the home
        // folder sets up (the search path is made once per process: under ctest, each test is
        // a process of its own).
        std::ofstream(home.path() / ".profile") << "PATH='" << tmux.bin().string() << "':$PATH\n";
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
        tmux.tmux({"split-window", "-d", "-t", agentPane, "sh"});
        tmux.tmux({"select-pane", "-t", agentPane});
        tmux.tmux({"split-window", "-t", agentPane, "sh"});
        tmux.tmux({"new-window", "-t", "work", "-n", "other", "sh"});
        // The terminal application showing tmux: a client on a terminal of its own, marked as
        // launched from the desktop entry.
        std::string entry =
            (home.path() / ".local/share/applications/standin-terminal.desktop").string();
        std::vector<std::string> environment = tmux.environment();
        environment.push_back("TMUX_TMPDIR=" + tmux.folder().string());
        terminal = std::make_unique<PtyChild>(
            std::vector<std::string>{"sh", "-c",
                                     "export GIO_LAUNCHED_DESKTOP_FILE='" + entry +
                                         "'; export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; "
                                         "exec tmux -u -f /dev/null attach -t work"},
            environment, 120, 40);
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
        setup.applicationSupport = home.path() / "Library/Application Support/Quorvane";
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

    Awaitable<std::unique_ptr<PhoneClient>> pairBridgePhone() {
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

    TmuxServer tmux;
    PathFirst path{tmux.bin()};
    std::filesystem::path launched = tmux.folder() / "launched.txt";
    std::filesystem::path events = tmux.folder();
    std::string agentPane;
    std::string agentWindow;
    std::unique_ptr<PtyChild> terminal;
    std::unique_ptr<Bridge> bridge;
};

TEST_F(BridgeEndToEndTest, AHookEventReachesThePhoneAndAPressFocusesTheAgentsPane) {
    startTmux();
    makeBridge();
    bridge->choose("tmux");

    // The conditions and texts are named before they are awaited (g++ 12 destroys a closure
    // or aggregate temporary inside a co_await expression twice).
    std::function<bool()> listening = [&] {
        auto tool = bridge->selectedTool();
        return bridge->server().port() != 0 && bridge->agents().listening() && tool &&
               tool->plugin == "tmux" && tool->workspaces == 2;
    };
    std::function<bool()> focused = [&] {
        return tmux.display(agentPane, "#{window_active}#{pane_active}") == "11";
    };
    std::function<bool()> broughtToFront = [&] {
        return readFile(launched) == "standin-terminal\n";
    };
    run([&]() -> Awaitable<void> {
        CO_ASSERT(co_await eventually(listening));
        auto phone = co_await pairBridgePhone();
        const std::string agentKey = "/tmux/" + agentWindow;

        hook("PermissionRequest", "blocked.json");
        auto blocked = co_await deckWithLabel(*phone, agentKey, "BLOCKED");
        CO_ASSERT(blocked.has_value());
        EXPECT_EQ(bridge->agents().sessions.inTerminals().size(), 1U);

        // A press brings the agent's window and pane forward in the client that the terminal
        // application shows, and that application to the front.
        std::string key = (*blocked)["id"];
        std::string down = keyText("down", key);
        std::string up = keyText("up", key);
        co_await phone->send(down);
        co_await phone->send(up);
        CO_ASSERT(co_await eventually(focused));
        CO_ASSERT(co_await eventually(broughtToFront));

        hook("UserPromptSubmit", "working.json");
        auto working = co_await deckWithLabel(*phone, agentKey, "WORKING");
        CO_ASSERT(working.has_value());
        EXPECT_EQ((*working)["id"], key);
        EXPECT_EQ(readFile(home.path() / ".config/quorvane/deck.log"), "");
    });
}

} // namespace
} // namespace quorvane::testing
