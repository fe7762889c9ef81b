#include "DeckServer/NetworkInterfaces.h"

#include "DeckServer/ListenerState.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

InterfaceAddress on(std::string name, std::string address, bool usable = true) {
    return {std::move(name), std::move(address), usable};
}

} // namespace

TEST(ChooseHostTest, PicksTheLinksHostByPrimaryInterfaceFamilyAndOrder) {
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> addresses;
        PrimaryInterfaces primary;
        std::optional<std::string> hostName;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases = {
        {"primary IPv4 interface wins over list order",
         {on("eth0", "192.168.1.5"), on("wlan0", "10.0.0.7")},
         {"wlan0", std::nullopt},
         "box",
         "10.0.0.7"},
        {"primary IPv6 interface when no IPv4 primary",
         {on("eth0", "192.168.1.5"), on("wlan0", "fd00::7")},
         {std::nullopt, "wlan0"},
         "box",
         "fd00::7"},
        {"primary IPv4 interface without an IPv4 address falls through",
         {on("wlan0", "fd00::7"), on("eth0", "192.168.1.5")},
         {"wlan0", std::nullopt},
         "box",
         "192.168.1.5"},
        {"first IPv4 before IPv6 without primaries",
         {on("eth0", "fd00::1"), on("eth1", "172.16.0.2")},
         {},
         "box",
         "172.16.0.2"},
        {"first IPv6 when there is no IPv4", {on("eth0", "fd00::1")}, {}, "box", "fd00::1"},
        {"only link-local addresses give the local host name",
         {on("eth0", "169.254.3.4"), on("eth0", "fe80::1")},
         {},
         "box",
         "box.local"},
        {"link-local IPv4 alone gives no host",
         {on("eth0", "169.254.3.4")},
         {},
         "box",
         std::nullopt},
        {"link-local without a host name gives no host",
         {on("eth0", "fe80::1")},
         {},
         std::nullopt,
         std::nullopt},
        {"unusable interfaces (loopback, down, virtual) are never candidates",
         {on("lo", "127.0.0.1", false), on("docker0", "172.17.0.1", false)},
         {"docker0", std::nullopt},
         "box",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkInterfaces::chooseHost(c.addresses, c.primary, c.hostName), c.expected);
    }
}

TEST(PrimaryInterfacesTest, ReadsTheLowestMetricDefaultRoutes) {
    std::string ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "tun0\t00000000\t00000000\t0000\t0\t0\t1\t00000000\t0\t0\t0\n"; // not up
    std::string ipv6 = "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
                       "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n"
                       "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                       "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n"
                       "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                       "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n";
    PrimaryInterfaces primary = NetworkInterfaces::primaryFrom(ipv4, ipv6);
    EXPECT_EQ(primary.ipv4, "wlan0");
    EXPECT_EQ(primary.ipv6, "eth0");

    PrimaryInterfaces none = NetworkInterfaces::primaryFrom("", "");
    EXPECT_FALSE(none.ipv4);
    EXPECT_FALSE(none.ipv6);
}

TEST(NetworkInterfacesTest, ListsThisMachinesAddressesWithLoopbackUnusable) {
    auto addresses = NetworkInterfaces::list();
    bool sawLoopback = false;
    for (const auto& a : addresses) {
        EXPECT_EQ(a.address.find('%'), std::string::npos);
        if (a.address == "127.0.0.1") {
            sawLoopback = true;
            EXPECT_FALSE(a.usable);
        }
    }
    EXPECT_TRUE(sawLoopback);
}

TEST(ListenerStateTest, MessagesForTheMenu) {
    EXPECT_EQ(ListenerState::starting().message(), "Starting the phone connection\u2026");
    EXPECT_EQ(ListenerState::ready().message(), std::nullopt);
    EXPECT_EQ(ListenerState::waiting().message(), "Waiting for the local network\u2026");
    EXPECT_EQ(ListenerState::retrying(4, true).message(),
              "The phone port is busy. Retrying in 4s.");
    EXPECT_EQ(ListenerState::retrying(30, false).message(),
              "Can\u2019t listen for phones. Retrying in 30s.");
}
