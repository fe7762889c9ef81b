#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane {

// What a phone needs to pair: where the server listens, the one-time code, this computer's
// identifier and the fingerprint of the server's certificate. Shown as a QR code of `url()`.
struct PairingLink {
    std::string host;
    std::uint16_t port = 0;
    std::string code;
    std::string macID;
    std::string fingerprint;

    // The DNS-SD service type of the phone server.
    static constexpr std::string_view bonjourType = "_quorvane._tcp";

    // quorvane://pair?host=…&port=…&code=…&id=…&fp=…, values percent-encoded where a query
    // needs it.
    std::string url() const;

    // Reads a link back: scheme "quorvane", host "pair", and the first "host", "port", "code",
    // "id" and "fp" items each present and not empty; none otherwise.
    static std::optional<PairingLink> fromUrl(std::string_view url);

    // SHA-256 of the bytes as 43 characters of unpadded base64url.
    static std::string fingerprintOfCertificate(std::span<const std::uint8_t> bytes);
    static std::string fingerprintOfCertificate(std::string_view bytes);

    bool operator==(const PairingLink&) const = default;
};

} // namespace quorvane
