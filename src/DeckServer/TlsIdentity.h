#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// The phone server's TLS identity: its private key (PEM, a secret: never log it) and its
// certificate (DER).
struct TlsIdentity {
    std::string privateKeyPem;
    std::vector<std::uint8_t> certificateDer;
};

} // namespace quorvane
