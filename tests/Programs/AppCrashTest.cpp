// The app killed with SIGKILL at random moments while hook events and pairings flow in: what it
// left on disk always reads back, and no phone that was told "paired" is forgotten.
#include "DeckModel/PairingLink.h"
#include "DeckServer/PhoneClient.h"
#include "Platform/FileBytes.h"
#include "Programs/AppFiles.h"
#include "Programs/BridgeHost.h"
#include "Support/Eventually.h"
#include "Support/TempHome.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace quorvane::testing;
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int agentCount = 4;
constexpr int eventsPerAgent = 250;
constexpr std::size_t pairingsWanted = 50;

// A stand-in agent: a shell under another name (so that placement takes it for the agent) on a
// terminal of its own, running the real hook helper for each of its events, a little apart.
const char* agentScript = R"(i=0
while [ $i -lt "$3" ]; do
  if [ $((i % 2)) -eq 0 ]; then event=UserPromptSubmit; else event=Stop; fi
  printf '{"session_id":"agent%s-%s","cwd":"/tmp"}' "$1" $((i % 3)) | "$2" claude $event
  i=$((i + 1))
  sleep 0.02
done
: > "$4")";

struct PairedPhone {
    std::string name;
    std::string token;
};

// The phones that completed pairing, filled by the pairing thread.
struct Phones {
    std::mutex mutex;
    std::vector<PairedPhone> paired;

    std::vector<PairedPhone> copy() {
        std::lock_guard lock(mutex);
        return paired;
    }
};

// One pairing through the link: the phone's token once it received "paired".
Awaitable<std::optional<std::string>> pairOnce(PairingLink link, std::string name) {
    PhoneClient::Options options;
    options.fingerprint = link.fingerprint;
    auto client = co_await PhoneClient::connect(link.port, options);
    json pair = {{"type", "pair"}, {"code", link.code}, {"name", name}, {"protocol", 1}};
    co_await client->send(pair.dump());
    auto reply = co_await client->receive(3s);
    if (!reply) {
        co_return std::nullopt;
    }
    json message = json::parse(*reply, nullptr, false);
    if (message.is_discarded() || message.value("type", "") != "paired") {
        co_return std::nullopt;
    }
    co_return message.value("token", "");
}

// Logs in with a token: whether the server answered with a deck.
Awaitable<bool> logIn(PairingLink link, std::string token) {
    PhoneClient::Options options;
    options.fingerprint = link.fingerprint;
    auto client = co_await PhoneClient::connect(link.port, options);
    json hello = {{"type", "hello"}, {"token", token}, {"protocol", 1}};
    co_await client->send(hello.dump());
    auto reply = co_await client->receive(3s);
    co_return reply&& json::parse(*reply, nullptr, false).value("type", "") == "deck";
}

template <class T> std::optional<T> runOnce(asio::io_context& io, Awaitable<T> work) {
    std::optional<T> result;
    asio::co_spawn(io, std::move(work), [&](std::exception_ptr failure, T value) {
        if (!failure) {
            result = std::move(value);
        }
    });
    io.run();
    io.restart();
    return result;
}

// The file's problem when it exists and is not JSON; none otherwise.
std::optional<std::string> unreadable(const fs::path& file) {
    auto text = readFileBytes(file);
    if (!text) {
        return std::nullopt;
    }
    if (json::parse(*text, nullptr, false).is_discarded()) {
        return file.filename().string() + " does not parse: " + text->substr(0, 200);
    }
    return std::nullopt;
}

std::set<std::string> phoneNames(const fs::path& file) {
    std::set<std::string> names;
    auto text = readFileBytes(file);
    json phones = text ? json::parse(*text, nullptr, false) : json();
    if (phones.is_object()) {
        for (const auto& [digest, phone] : phones.items()) {
            names.insert(phone.value("name", ""));
        }
    }
    return names;
}

// Whether the app accepts connections on its hook socket (a connection that sends nothing is
// dropped by the app).
bool listens(const fs::path& socket) {
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    bool connected =
        ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

std::string selfExecutable() {
    return fs::read_symlink("/proc/self/exe").string();
}

TEST(AppCrashSafety, KilledAtRandomWhileHookEventsAndPairingsFlowIn) {
    TempHome home;
    AppFiles files{home.path()};
    const std::vector<std::string> environment = appEnvironment(home.path());
    const fs::path linkFile = home.path() / "pairing-link";

    // The stand-in agents start at once and run on their own through the kills.
    fs::create_directories(home.path() / "bin");
    const fs::path agent = home.path() / "bin/stand-in-agent";
    fs::copy_file("/bin/sh", agent);
    std::vector<std::unique_ptr<TestChild>> agents;
    std::vector<fs::path> finished;
    for (int n = 0; n < agentCount; ++n) {
        finished.push_back(home.path() / ("agent-" + std::to_string(n) + ".done"));
        TestChild::Spec spec{.arguments = {agent.string(), "-c", agentScript, "stand-in-agent",
                                           std::to_string(n), QUORVANE_HOOK_PROGRAM,
                                           std::to_string(eventsPerAgent),
                                           finished.back().string()},
                             .terminal = TestChild::Terminal{}};
        agents.push_back(std::make_unique<TestChild>(spec));
    }
    auto agentsDone = [&] {
        return std::all_of(finished.begin(), finished.end(),
                           [](const fs::path& file) { return fs::exists(file); });
    };

    // Phones pair by each new link as it appears, whatever happens to the app meanwhile.
    Phones phones;
    std::atomic<bool> stop{false};
    std::thread pairing([&] {
        asio::io_context io;
        std::string lastCode;
        int attempts = 0;
        while (!stop && phones.copy().size() < pairingsWanted) {
            auto link = readLink(linkFile);
            if (!link || link->code == lastCode) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            lastCode = link->code;
            std::string name = "Phone " + std::to_string(++attempts);
            auto token = runOnce(io, pairOnce(*link, name));
            if (token && *token) {
                std::lock_guard lock(phones.mutex);
                phones.paired.push_back({name, **token});
            }
        }
    });

    const auto seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Up to two main-loop passes: the sessions are saved once per pass, so that only a copy
    // that outlives its first pass has hook events to write.
    std::uniform_int_distribution<int> lifetime(0, 1000);
    const auto start = Clock::now();
    int round = 0;
    bool sawSessions = false;
    while (!(agentsDone() && phones.copy().size() >= pairingsWanted)) {
        if (Clock::now() - start > 45s) {
            ADD_FAILURE() << "gave up after " << round << " rounds with " << phones.copy().size()
                          << " pairings";
            break;
        }
        // The quorvane program itself killed once it listens for hooks, the core with pairing
        // open killed once its pairing link is out, and either killed during its start-up,
        // each after a random while; each restart reads what the kill before left.
        const int kind = round % 4;
        const bool program = kind == 0 || (kind == 3 && round % 8 == 3);
        std::vector<std::string> arguments =
            program
                ? std::vector<std::string>{QUORVANE_PROGRAM}
                : std::vector<std::string>{selfExecutable(), "--bridge-host", linkFile.string()};
        const std::optional<PairingLink> oldLink = readLink(linkFile);
        TestChild app({.arguments = arguments, .environment = environment});
        ASSERT_GT(app.pid(), 0);
        if (kind != 3) {
            bool ready = eventually(
                [&] {
                    if (program) {
                        return listens(files.socket());
                    }
                    auto link = readLink(linkFile);
                    return link && (!oldLink || link->code != oldLink->code);
                },
                10s);
            ASSERT_TRUE(ready) << "round " << round << ": the app did not start";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(lifetime(random)));
        auto ended = app.wait(0ms);
        EXPECT_FALSE(ended) << "round " << round << ": the app ended on its own: " << *ended;
        app.kill();
        ++round;

        // Every phone told "paired" before the kill is in the file the next start reads.
        const std::vector<PairedPhone> paired = phones.copy();
        for (const fs::path& file : {files.sessions(), files.phones(), files.status(),
                                     files.variables(), files.defaults()}) {
            auto problem = unreadable(file);
            EXPECT_FALSE(problem) << "round " << round << ": " << *problem;
        }
        const std::set<std::string> kept = phoneNames(files.phones());
        for (const PairedPhone& phone : paired) {
            EXPECT_TRUE(kept.count(phone.name)) << "round " << round << ": lost " << phone.name;
        }
        if (auto text = readFileBytes(files.sessions());
            text && text->find("agent") != text->npos) {
            sawSessions = true;
        }
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    stop = true;
    pairing.join();
    agents.clear();
    EXPECT_TRUE(sawSessions) << "no hook event reached sessions.json";

    // A last, clean start: every phone that paired logs in with its token.
    fs::remove(linkFile);
    TestChild app({.arguments = {selfExecutable(), "--bridge-host", linkFile.string()},
                   .environment = environment});
    ASSERT_TRUE(eventually([&] { return readLink(linkFile).has_value(); }, 10s));
    PairingLink link = *readLink(linkFile);
    asio::io_context io;
    for (const PairedPhone& phone : phones.copy()) {
        EXPECT_EQ(runOnce(io, logIn(link, phone.token)), std::optional<bool>(true))
            << phone.name << " can't log in";
    }
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(10s), "exit 0");
    for (const fs::path& file :
         {files.sessions(), files.phones(), files.status(), files.variables(), files.defaults()}) {
        EXPECT_TRUE(fs::exists(file)) << file;
        auto problem = unreadable(file);
        EXPECT_FALSE(problem) << *problem;
    }
}

} // namespace
} // namespace quorvane
