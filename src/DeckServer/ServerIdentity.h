#pragma once

#include "DeckServer/IdentityError.h"
#include "DeckServer/TlsIdentity.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// Finds or makes the server's TLS identity: a P-256 key in "<label>.key.pem" (mode 0600) and a
// self-signed certificate for it in "<label>.cert.der", both in `folder` (the application
// support folder unless given). A pair whose files are missing, unreadable or do not belong
// together counts as absent and is replaced as a whole.
struct ServerIdentity {
    ServerIdentity() = delete;

    static constexpr const char* commonName = "Quorvane";
    static constexpr long validBeforeSeconds = 86400;
    static constexpr long validAfterSeconds = 630720000;

    // Get-or-make. Throws IdentityError.
    static TlsIdentity loadOrCreate(const std::string& label);
    static TlsIdentity loadOrCreate(const std::string& label, const std::filesystem::path& folder);

    // The stored identity, or none when either file is missing or they do not match.
    static std::optional<TlsIdentity> find(const std::string& label,
                                           const std::filesystem::path& folder);

    // Makes a new key and certificate and stores both, replacing what was there.
    static void create(const std::string& label, const std::filesystem::path& folder);

    // The key and certificate of a new identity made at `now` (nothing is stored).
    static TlsIdentity make(std::chrono::system_clock::time_point now);

    static std::filesystem::path keyFile(const std::string& label,
                                         const std::filesystem::path& folder);
    static std::filesystem::path certificateFile(const std::string& label,
                                                 const std::filesystem::path& folder);
};

} // namespace quorvane
