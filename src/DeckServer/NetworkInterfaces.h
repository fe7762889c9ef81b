#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One address of a network interface, as the pairing link's host is chosen from.
struct InterfaceAddress {
    std::string interface;
    std::string address; // numeric text, IPv4 or IPv6 (without a scope suffix)
    bool usable = false; // up, running, not loopback and not a virtual interface
};

// The interfaces of the default IPv4 and IPv6 routes.
struct PrimaryInterfaces {
    std::optional<std::string> ipv4;
    std::optional<std::string> ipv6;
};

struct NetworkInterfaces {
    NetworkInterfaces() = delete;

    // Every IPv4 and IPv6 address of every interface, in the system's order; empty when the
    // interfaces cannot be listed.
    static std::vector<InterfaceAddress> list();

    // From /proc/net/route and /proc/net/ipv6_route (the lowest-metric default route).
    static PrimaryInterfaces primary();
    static PrimaryInterfaces primaryFrom(const std::string& ipv4Routes,
                                         const std::string& ipv6Routes);

    // The local host name without ".local": Avahi's when its daemon runs, else the first label
    // of gethostname(); none when neither gives one.
    static std::optional<std::string> localHostName();

    // The host of a pairing link: the first IPv4 address of the primary IPv4 interface, else
    // the first IPv6 address of the primary IPv6 interface, else the first IPv4 address, else
    // the first IPv6 address (link-local ones never count); with only link-local addresses,
    // an IPv6 one among them and a known host name, "<name>.local". Only usable interfaces
    // are candidates.
    static std::optional<std::string> chooseHost(const std::vector<InterfaceAddress>& addresses,
                                                 const PrimaryInterfaces& primary,
                                                 const std::optional<std::string>& hostName);

    // Whether any usable interface has an address (else the server waits for a network).
    static bool hasNetwork(const std::vector<InterfaceAddress>& addresses);
};

} // namespace quorvane
