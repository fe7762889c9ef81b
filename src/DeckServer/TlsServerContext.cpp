/*
 * Builds an Asio server context from a stored identity, or throws if any step fails. The steps run
 * in order, each only if the one before succeeded, because the key check needs both the
 * certificate and the key loaded.
 */
#include "DeckServer/TlsServerContext.h"

#include "DeckServer/IdentityError.h"

#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace quorvane {

TlsServerContext::TlsServerContext(const TlsIdentity& identity)
    : context_(std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server)) {
    SSL_CTX* ctx = context_->native_handle();
    bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) == 1;
    boost::system::error_code error;
    if (ok) {
        context_->use_certificate(boost::asio::buffer(identity.certificateDer),
                                  boost::asio::ssl::context::asn1, error);
        ok = !error;
    }
    if (ok) {
        context_->use_private_key(boost::asio::buffer(identity.privateKeyPem),
                                  boost::asio::ssl::context::pem, error);
        ok = !error && SSL_CTX_check_private_key(ctx) == 1;
    }
    // Errors left in the thread's queue could be taken for failures of later TLS calls.
    ERR_clear_error();
    if (!ok) {
        throw IdentityError("Can't use the TLS identity");
    }
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
}

// Defined here because destroying the context needs its complete type, which the header only
// declares.
TlsServerContext::~TlsServerContext() = default;

boost::asio::ssl::context& TlsServerContext::native() {
    return *context_;
}

} // namespace quorvane
