/*
 * Gathers the machine's addresses, default routes and local host name, and picks from them the one
 * host a phone is told to reach. list() settles whether an address is usable, and chooseHost() and
 * hasNetwork() rely on that mark. chooseHost() takes the three findings as plain arguments and
 * primaryFrom() takes the route tables as text, so neither touches the system. Nothing is kept
 * between calls: each result is a snapshot, and failures come back as empty or absent values.
 */
#include "DeckServer/NetworkInterfaces.h"

#include "Platform/FileBytes.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <climits>
#include <filesystem>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sstream>
#include <unistd.h>

namespace quorvane {

namespace {

// One sign is enough: the kernel's virtual device folder, a bridge, a tunnel device or a name
// prefix. With the error_code overload a failed look-up counts as "not there" instead of throwing.
bool isVirtual(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::path device = fs::path("/sys/class/net") / name;
    return fs::exists(fs::path("/sys/devices/virtual/net") / name, ignored) ||
           fs::exists(device / "bridge", ignored) || fs::exists(device / "tun_flags", ignored) ||
           name.starts_with("veth") || name.starts_with("docker") || name.starts_with("virbr");
}

bool isIPv4(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool isLinkLocal(const std::string& text) {
    in_addr a4{};
    if (inet_pton(AF_INET, text.c_str(), &a4) == 1) {
        auto host = ntohl(a4.s_addr);
        return (host & 0xFFFF0000u) == 0xA9FE0000u; // 169.254.0.0/16
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, text.c_str(), &a6) == 1) {
        // The prefix is ten bits long, so only the top two bits of the second byte count: fe80 to
        // febf match, fec0 does not.
        return a6.s6_addr[0] == 0xFE && (a6.s6_addr[1] & 0xC0) == 0x80; // fe80::/10
    }
    return false;
}

std::string readAll(const char* path) {
    return readFileBytes(path).value_or("");
}

} // namespace

std::vector<InterfaceAddress> NetworkInterfaces::list() {
    std::vector<InterfaceAddress> out;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) {
        return out;
    }
    for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        // Interfaces without an address have a null ifa_addr, so this must come before the family
        // is read.
        if (i->ifa_addr == nullptr || i->ifa_name == nullptr) {
            continue;
        }
        int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;
        }
        char text[NI_MAXHOST] = {};
        socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(i->ifa_addr, size, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        std::string address = text;
        // A link-local IPv6 address can come with its scope, as in "fe80::1%eth0". inet_pton
        // rejects that form, so isLinkLocal() would miss it.
        if (auto percent = address.find('%'); percent != std::string::npos) {
            address.erase(percent);
        }
        InterfaceAddress entry{i->ifa_name, address, false};
        // Loopback is kept in the mask so that one comparison demands up and running set and
        // loopback clear.
        unsigned flags = i->ifa_flags & (IFF_UP | IFF_LOOPBACK | IFF_RUNNING);
        entry.usable = flags == (IFF_UP | IFF_RUNNING) && !isVirtual(entry.interface);
        out.push_back(std::move(entry));
    }
    freeifaddrs(all);
    return out;
}

PrimaryInterfaces NetworkInterfaces::primary() {
    return primaryFrom(readAll("/proc/net/route"), readAll("/proc/net/ipv6_route"));
}

PrimaryInterfaces NetworkInterfaces::primaryFrom(const std::string& ipv4Routes,
                                                 const std::string& ipv6Routes) {
    constexpr unsigned long up = 0x1; // RTF_UP
    PrimaryInterfaces result;
    {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        std::istringstream lines(ipv4Routes);
        std::string line;
        std::getline(lines, line); // header
        unsigned long best = ULONG_MAX;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name, destination, gateway, flags, refs, use, metric, mask;
            if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >>
                  mask)) {
                continue;
            }
            unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
            unsigned long metricValue = std::strtoul(metric.c_str(), nullptr, 10);
            if (destination == "00000000" && mask == "00000000" && (flagBits & up) != 0 &&
                (!result.ipv4 || metricValue < best)) {
                result.ipv4 = name;
                best = metricValue;
            }
        }
    }
    {
        // dest destlen src srclen nexthop metric refcnt use flags iface
        std::istringstream lines(ipv6Routes);
        std::string line;
        unsigned long best = ULONG_MAX;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string destination, length, source, sourceLength, next, metric, refs, use, flags,
                name;
            if (!(fields >> destination >> length >> source >> sourceLength >> next >> metric >>
                  refs >> use >> flags >> name)) {
                continue;
            }
            unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
            // This table gives the metric in hexadecimal, unlike the decimal one of IPv4:
            // "00000400" is 1024.
            unsigned long metricValue = std::strtoul(metric.c_str(), nullptr, 16);
            if (destination == std::string(32, '0') && length == "00" && name != "lo" &&
                (flagBits & up) != 0 && (!result.ipv6 || metricValue < best)) {
                result.ipv6 = name;
                best = metricValue;
            }
        }
    }
    return result;
}

std::optional<std::string> NetworkInterfaces::localHostName() {
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (poll != nullptr) {
        int error = 0;
        // Without the no-fail flag this gives null when the daemon is not running, which leads to
        // the gethostname() fallback below. The poll is never run, as the name is asked for
        // synchronously.
        AvahiClient* client = avahi_client_new(
            avahi_simple_poll_get(poll), AvahiClientFlags(0),
            [](AvahiClient*, AvahiClientState, void*) {}, nullptr, &error);
        std::optional<std::string> name;
        if (client != nullptr) {
            if (const char* n = avahi_client_get_host_name(client); n != nullptr && *n != '\0') {
                // Copied here because the text belongs to the client, which is freed next, before
                // the poll it uses.
                name = n;
            }
            avahi_client_free(client);
        }
        avahi_simple_poll_free(poll);
        if (name) {
            return name;
        }
    }
    // Zero-filled and one byte longer than the size passed on, so the text is terminated even if
    // cut short.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        return std::nullopt;
    }
    std::string name = host;
    // "desk.lan" gives "desk"; without a dot, find() returns npos and the whole name stays.
    return name.substr(0, name.find('.'));
}

std::optional<std::string>
NetworkInterfaces::chooseHost(const std::vector<InterfaceAddress>& addresses,
                              const PrimaryInterfaces& primary,
                              const std::optional<std::string>& hostName) {
    // These point into `addresses` and keep its order, which decides what "first" means below.
    std::vector<const InterfaceAddress*> ipv4;
    std::vector<const InterfaceAddress*> ipv6;
    bool linkLocalIPv6 = false;
    for (const auto& a : addresses) {
        if (!a.usable) {
            continue;
        }
        bool v4 = isIPv4(a.address);
        if (isLinkLocal(a.address)) {
            // Link-local addresses are never candidates; an IPv6 one is only remembered, for the
            // ".local" fallback.
            linkLocalIPv6 = linkLocalIPv6 || !v4;
            continue;
        }
        (v4 ? ipv4 : ipv6).push_back(&a);
    }
    auto firstOn = [](const std::vector<const InterfaceAddress*>& list,
                      const std::string& name) -> std::optional<std::string> {
        for (const auto* a : list) {
            if (a->interface == name) {
                return a->address;
            }
        }
        return std::nullopt;
    };
    if (primary.ipv4) {
        // The primary interface may have no candidate, for example a tunnel that list() marked
        // unusable; the choice then moves on.
        if (auto found = firstOn(ipv4, *primary.ipv4)) {
            return found;
        }
    }
    if (primary.ipv6) {
        if (auto found = firstOn(ipv6, *primary.ipv6)) {
            return found;
        }
    }
    if (!ipv4.empty()) {
        return ipv4.front()->address;
    }
    if (!ipv6.empty()) {
        return ipv6.front()->address;
    }
    // Both lists are empty here. Link-local IPv4 alone does not lead to a name.
    if (hostName && !hostName->empty() && linkLocalIPv6) {
        return *hostName + ".local";
    }
    return std::nullopt;
}

// Link-local addresses count here, so this can be true while chooseHost() finds no host.
bool NetworkInterfaces::hasNetwork(const std::vector<InterfaceAddress>& addresses) {
    for (const auto& a : addresses) {
        if (a.usable) {
            return true;
        }
    }
    return false;
}

} // namespace quorvane
