/*
 * Plays the phone's side of a connection to a server on the loopback address, as coroutines on the
 * caller's executor. Connecting goes through TCP, TLS, an optional fingerprint check and the
 * WebSocket handshake, in that order, and after that sending and receiving share one stream. How a
 * connection ended is read from that stream once receiving has given no message.
 */
#include "DeckServer/PhoneClient.h"

#include "DeckModel/PairingLink.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <vector>

namespace quorvane::testing {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

struct PhoneClient::State {
    explicit State(Executor executor, bool tls12Only)
        : tls(asio::ssl::context::tls_client), ws(executor, configure(tls, tls12Only)) {}

    // Runs while ws is being built: a TLS stream takes its settings from the context at creation,
    // so a later version limit would miss it. This also needs tls declared before ws.
    static asio::ssl::context& configure(asio::ssl::context& tls, bool tls12Only) {
        tls.set_verify_mode(asio::ssl::verify_none); // pinned by fingerprint instead
        if (tls12Only) {
            SSL_CTX_set_max_proto_version(tls.native_handle(), TLS1_2_VERSION);
        }
        return tls;
    }

    asio::ssl::context tls;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
};

PhoneClient::PhoneClient() = default;
// Defined here because destroying state_ needs the complete State.
PhoneClient::~PhoneClient() = default;

Awaitable<std::unique_ptr<PhoneClient>> PhoneClient::connect(std::uint16_t port) {
    Options options;
    co_return co_await connect(port, options);
}

Awaitable<std::unique_ptr<PhoneClient>> PhoneClient::connect(std::uint16_t port, Options options) {
    std::unique_ptr<PhoneClient> client(new PhoneClient());
    client->state_ = std::make_unique<State>(co_await asio::this_coro::executor, options.tls12Only);
    auto& ws = client->state_->ws;
    auto& tcpStream = beast::get_lowest_layer(ws);
    // One deadline of five seconds covers both the TCP connection and the TLS handshake.
    tcpStream.expires_after(std::chrono::seconds(5));
    co_await tcpStream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                     asio::use_awaitable);
    tcpStream.socket().set_option(tcp::no_delay(true));
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
    if (options.fingerprint) {
        // Gives a reference of our own, hence the X509_free below.
        X509* cert = SSL_get1_peer_certificate(ws.next_layer().native_handle());
        if (cert == nullptr) {
            throw std::runtime_error("The server showed no certificate.");
        }
        // The first call just measures; the second writes and moves its pointer, so it gets a
        // copy.
        std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_X509(cert, nullptr)));
        unsigned char* out = der.data();
        i2d_X509(cert, &out);
        X509_free(cert);
        if (PairingLink::fingerprintOfCertificate(der) != *options.fingerprint) {
            throw std::runtime_error("The server's certificate has another fingerprint.");
        }
    }
    tcpStream.expires_never();
    co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
    co_return client;
}

Awaitable<void> PhoneClient::send(std::string text) {
    // The text is a by-value parameter, so it lives in the coroutine until the write ends.
    state_->ws.text(true);
    co_await state_->ws.async_write(asio::buffer(text), asio::use_awaitable);
}

Awaitable<std::optional<std::string>> PhoneClient::receive(std::chrono::milliseconds timeout) {
    auto& ws = state_->ws;
    // Reading appends, so an earlier message would otherwise remain in front.
    state_->buffer.clear();
    beast::get_lowest_layer(ws).expires_after(timeout);
    auto [error, size] =
        co_await ws.async_read(state_->buffer, asio::as_tuple(asio::use_awaitable));
    beast::get_lowest_layer(ws).expires_never();
    // An expired deadline also closes the socket, so the client can't be used afterwards.
    if (error == beast::error::timeout) {
        throw std::runtime_error("No message from the server in time.");
    }
    if (error) {
        co_return std::nullopt; // closed (with or without a close frame)
    }
    (void)size;
    co_return beast::buffers_to_string(state_->buffer.data());
}

int PhoneClient::closeCode() const {
    return state_->ws.reason().code;
}

void PhoneClient::drop() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(state_->ws).socket().close(ignored);
}

} // namespace quorvane::testing
