#pragma once

#include "DeckServer/TlsIdentity.h"

#include <memory>

namespace boost::asio::ssl {
class context;
}

namespace quorvane {

// The server side of TLS: TLS 1.3 at least, with the server's identity. Made once and shared
// by every listener the server starts.
class TlsServerContext {
public:
    // Throws IdentityError "Can't use the TLS identity" when the key or the certificate is
    // refused or they do not match.
    explicit TlsServerContext(const TlsIdentity& identity);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    boost::asio::ssl::context& native();

private:
    std::unique_ptr<boost::asio::ssl::context> context_;
};

} // namespace quorvane
