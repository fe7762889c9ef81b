#include "DeckServer/BonjourAdvertiser.h"

#include "Async/Asio.h"
#include "Platform/Log.h"
#include "Support/RunProgram.h"
#include "Support/TempHome.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

const std::string lab = std::string(QUORVANE_TEST_DATA) + "/DeckServer/mdns-lab.sh";

std::string output(const std::string& command) {
    return quorvane::testing::runProgram({"/bin/sh", "-c", command}).output;
}

// Points the process's system bus at `address` (none: back to the default). libdbus reads the
// address once per process and keeps it until dbus_shutdown(), which is looked up at run time as
// the library only comes in through Avahi's.
void useSystemBus(const char* address) {
    using Shutdown = void (*)();
    if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(RTLD_DEFAULT, "dbus_shutdown"))) {
        shutdown();
    }
    if (address != nullptr) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

// Two mDNS daemons in private network namespaces joined by a veth pair (see mdns-lab.sh); the
// advertiser speaks to the first over its bus, the browser asks the second.
class MdnsLab {
public:
    explicit MdnsLab(const std::filesystem::path& folder) : folder_(folder) {
        started_ = std::system(("'" + lab + "' start '" + folder_.string() + "'").c_str()) == 0;
    }
    ~MdnsLab() { std::system(("'" + lab + "' stop '" + folder_.string() + "'").c_str()); }
    MdnsLab(const MdnsLab&) = delete;
    MdnsLab& operator=(const MdnsLab&) = delete;

    bool started() const { return started_; }
    std::string bus(const char* side) const {
        return "unix:path=" + (folder_ / side / "bus").string();
    }
    // The resolved "_quorvane._tcp" services that the second daemon sees, one per line.
    std::string browse() const {
        return output("DBUS_SYSTEM_BUS_ADDRESS='" + bus("b") +
                      "' avahi-browse -rpt _quorvane._tcp 2>/dev/null | grep '^='");
    }

private:
    std::filesystem::path folder_;
    bool started_ = false;
};

} // namespace

TEST(BonjourAdvertiserTest, WithoutADaemonItSaysSoOnceAndCarriesOn) {
    asio::io_context io;
    std::vector<std::string> notes;
    auto previous = Log::setObserver([&](const Log::Entry& entry) {
        if (entry.message.find("Bonjour") != std::string::npos) {
            notes.push_back(entry.message);
        }
    });
    BonjourAdvertiser advertiser(io.get_executor(), "_quorvane._tcp", "MAC-ID");
    advertiser.advertise(47101);
    advertiser.advertise(47102);
    if (advertiser.advertising()) {
        EXPECT_TRUE(notes.empty());
    } else {
        EXPECT_EQ(notes.size(), 1u);
    }
    advertiser.stop();
    EXPECT_FALSE(advertiser.advertising());
    Log::setObserver(previous);
}

TEST(BonjourAdvertiserTest, AnotherHostOnTheLinkFindsTheServiceWithItsIdUntilItIsWithdrawn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "network namespaces need root";
    }
    if (std::system("command -v avahi-daemon avahi-browse dbus-daemon ip >/dev/null") != 0) {
        GTEST_SKIP() << "avahi-daemon, avahi-utils, dbus or iproute2 is missing";
    }
    quorvane::testing::TempHome home;
    MdnsLab lab(home.path());
    if (!lab.started()) {
        GTEST_SKIP() << "private network namespaces are unavailable";
    }
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::optional<std::string> saved =
        old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    useSystemBus(lab.bus("a").c_str());

    asio::io_context io;
    BonjourAdvertiser advertiser(io.get_executor(), "_quorvane._tcp", "MAC-ID");
    advertiser.advertise(47101);
    EXPECT_TRUE(advertiser.advertising());
    advertiser.advertise(47102); // replaces the first advertisement

    std::string seen;
    for (int i = 0; i < 50 && seen.find(";47102;") == std::string::npos; ++i) {
        io.run_for(200ms);
        seen = lab.browse();
    }
    EXPECT_NE(seen.find(";192.0.2.1;47102;\"id=MAC-ID\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find(";47101;"), std::string::npos) << seen;

    advertiser.stop();
    for (int i = 0; i < 50 && !seen.empty(); ++i) {
        io.run_for(200ms);
        seen = lab.browse();
    }
    EXPECT_EQ(seen, "");

    useSystemBus(saved ? saved->c_str() : nullptr);
}
