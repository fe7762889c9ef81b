/*
 * Accepts phone connections on a TCP port and carries each one through the TLS and WebSocket
 * handshakes to an ordered exchange of messages. The accept loop hands each new socket to a
 * Connection, reports it accepted and only then starts it. From there one coroutine reads and
 * passes messages to the shared handlers, while a second, spawned when there is something to send,
 * empties the outbox. Read and write failures, cancel() and a finished close lead to end(), which
 * acts once and posts the final report. The flags and the outbox have no lock, so everything must
 * run on the loop's thread.
 */
#include "DeckServer/PhoneListener.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <variant>

namespace quorvane {

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::uint64_t nextConnectionId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// TCP_USER_TIMEOUT drops a peer that leaves sent data unacknowledged, the keep-alive probes one
// that vanished while the connection was idle. Linux reads the first in milliseconds and the idle
// and interval times in seconds, and count() passes the raw number, so the KeepAlive fields must
// be in those units. Results are not checked: an option that fails leaves the system's setting in
// force.
void setKeepAlive(tcp::socket& socket, const KeepAlive& settings) {
    int fd = socket.native_handle();
    int on = 1;
    int idle = static_cast<int>(settings.idle.count());
    int interval = static_cast<int>(settings.interval.count());
    int count = settings.probes;
    auto unacknowledged = static_cast<unsigned int>(settings.unacknowledged.count());
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

class Connection : public PhoneConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, asio::ssl::context& tls,
               std::shared_ptr<const PhoneConnectionHandlers> handlers)
        : ws_(std::move(socket), tls), handlers_(std::move(handlers)),
          closeTimer_(ws_.get_executor()), endSignal_(ws_.get_executor()) {
        error_code error;
        auto peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(error);
        if (!error) {
            auto address = peer.address();
            if (address.is_v6() && address.to_v6().is_v4_mapped()) {
                address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
            }
            address_ = address.to_string();
        }
    }

    std::uint64_t id() const override { return id_; }
    const std::string& address() const override { return address_; }

    void send(std::string text, std::function<void()> done) override {
        // Too late to send, but `done` still runs, here from inside the call, so a caller must be
        // ready for that.
        if (ended_ || closing_) {
            finish(std::move(done));
            return;
        }
        // Counts only text still in outbox_; writeAll() takes a message off before writing it.
        // With 700,000 bytes waiting, another 400,000 makes 1,100,000, above the limit of
        // 1,048,576 with two messages queued, so the connection ends; a lone message of 2,000,000
        // passes.
        queuedBytes_ += text.size();
        outbox_.push_back(Outgoing{std::move(text), std::move(done)});
        // One message alone may be of any size; only a backlog ends the connection.
        if (queuedBytes_ > PhoneListener::maxQueuedBytes && outbox_.size() > 1) {
            cancel(); // runs every waiting completion
            return;
        }
        pump();
    }

    void close() override {
        if (ended_ || closing_) {
            return;
        }
        closing_ = true;
        // Without a finished WebSocket handshake no close frame can be sent, so queued messages
        // are dropped and their completions run from end().
        if (!open_) {
            cancel();
            return;
        }
        outbox_.push_back(CloseMarker{});
        pump();
    }

    void cancel() override {
        if (ended_) {
            return;
        }
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        end();
    }

    void start() {
        auto self = shared_from_this();
        // The completion runs whether run() returns or throws, so a failed handshake, a read error
        // and the peer's own close all reach end().
        asio::co_spawn(ws_.get_executor(), self->run(),
                       [self](std::exception_ptr) { self->end(); });
    }

private:
    struct Outgoing {
        std::string text;
        std::function<void()> done;
    };
    struct CloseMarker {};
    using Item = std::variant<Outgoing, CloseMarker>;

    Awaitable<void> run() {
        auto self = shared_from_this();
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.set_option(tcp::no_delay(true));
        co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                  asio::use_awaitable);
        ws_.read_message_max(PhoneListener::maxMessageSize);
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        co_await ws_.async_accept(asio::use_awaitable);
        open_ = true;
        // Messages sent during the handshakes were only queued, since pump() does nothing until
        // open_ is set.
        pump();
        beast::flat_buffer buffer;
        while (!ended_ && !closing_) {
            buffer.clear();
            co_await ws_.async_read(buffer, asio::use_awaitable);
            if (ended_ || closing_) {
                break;
            }
            if (handlers_->message) {
                handlers_->message(id_, beast::buffers_to_string(buffer.data()));
            }
        }
        // Once the connection is closing, nothing more is read for the server; the close
        // handshake reads the peer's close frame by itself.
        if (!ended_) {
            // Returning here would run the completion from start() and close the socket before the
            // queued messages and the close frame are out. The timer does not expire by itself;
            // end() cancels it, and as_tuple turns that into a value rather than an exception.
            endSignal_.expires_at(asio::steady_timer::time_point::max());
            co_await endSignal_.async_wait(asio::as_tuple(asio::use_awaitable));
        }
    }

    // Starts a writer unless one is running: the WebSocket stream permits one write at a time, and
    // a running writer picks up new items itself.
    void pump() {
        if (writing_ || !open_ || ended_ || outbox_.empty()) {
            return;
        }
        writing_ = true;
        auto self = shared_from_this();
        asio::co_spawn(ws_.get_executor(), self->writeAll(), [self](std::exception_ptr error) {
            self->writing_ = false;
            if (error) {
                self->cancel();
            }
        });
    }

    Awaitable<void> writeAll() {
        auto self = shared_from_this();
        while (!outbox_.empty() && !ended_) {
            // Moved into the coroutine's frame, because the text must stay valid during the write
            // while end() may empty outbox_.
            Item item = std::move(outbox_.front());
            outbox_.pop_front();
            if (auto* message = std::get_if<Outgoing>(&item)) {
                queuedBytes_ -= message->text.size();
                ws_.text(true);
                error_code error;
                co_await ws_.async_write(asio::buffer(message->text),
                                         asio::redirect_error(asio::use_awaitable, error));
                // Runs on failure too, since this item has left outbox_ and end() would not find
                // it there.
                finish(std::move(message->done));
                if (error) {
                    cancel();
                    co_return;
                }
            } else {
                // A peer that never answers the close frame is cut off after two seconds.
                closeTimer_.expires_after(std::chrono::seconds(2));
                // A weak pointer keeps the timer from prolonging the connection's life; a
                // cancelled wait arrives with an error and does nothing.
                closeTimer_.async_wait([weak = weak_from_this()](error_code e) {
                    if (auto me = weak.lock(); me && !e) {
                        me->cancel();
                    }
                });
                error_code error;
                co_await ws_.async_close(websocket::close_code::normal,
                                         asio::redirect_error(asio::use_awaitable, error));
                cancel();
                co_return;
            }
        }
    }

    void finish(std::function<void()> done) {
        if (done) {
            done();
        }
    }

    void end() {
        if (ended_) {
            return;
        }
        // Set first, so that a second call, such as the one from start() after cancel(), returns
        // at once.
        ended_ = true;
        closeTimer_.cancel();
        endSignal_.cancel();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        std::deque<Item> pending;
        pending.swap(outbox_);
        queuedBytes_ = 0;
        auto handlers = handlers_;
        auto id = id_;
        // Posted so that no handler runs inside the caller's own call. The lambda holds the
        // handlers and the dropped queue itself, not the connection, and runs the waiting
        // completions before `ended`.
        asio::post(ws_.get_executor(), [handlers, id, pending = std::move(pending)]() mutable {
            for (auto& item : pending) {
                if (auto* message = std::get_if<Outgoing>(&item); message && message->done) {
                    message->done();
                }
            }
            if (handlers->ended) {
                handlers->ended(id);
            }
        });
    }

    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
    std::shared_ptr<const PhoneConnectionHandlers> handlers_;
    asio::steady_timer closeTimer_;
    // Waited on by the reading side once the connection is closing; cancelled at the end.
    asio::steady_timer endSignal_;
    std::uint64_t id_ = nextConnectionId();
    std::string address_;
    std::deque<Item> outbox_;
    std::size_t queuedBytes_ = 0; // text in outbox_
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

} // namespace

// Shared with the accept loop, which can outlive the PhoneListener by the time its last accept
// takes to return.
struct PhoneListener::State {
    State(Executor e, std::shared_ptr<TlsServerContext> t, PhoneConnectionHandlers h, KeepAlive k)
        : executor(std::move(e)), tls(std::move(t)),
          handlers(std::make_shared<const PhoneConnectionHandlers>(std::move(h))), keepAlive(k),
          acceptor(executor) {}

    Executor executor;
    std::shared_ptr<TlsServerContext> tls;
    std::shared_ptr<const PhoneConnectionHandlers> handlers;
    KeepAlive keepAlive;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
    bool cancelled = false;
};

PhoneListener::PhoneListener(Executor executor, std::shared_ptr<TlsServerContext> tls,
                             PhoneConnectionHandlers handlers, KeepAlive keepAlive)
    : state_(std::make_shared<State>(std::move(executor), std::move(tls), std::move(handlers),
                                     keepAlive)) {}

PhoneListener::~PhoneListener() {
    cancel();
}

void PhoneListener::listen(std::uint16_t port,
                           std::function<void(boost::system::error_code)> failed) {
    auto& acceptor = state_->acceptor;
    error_code error;
    acceptor.open(tcp::v6(), error);
    if (!error) {
        // Lets the IPv6 socket take IPv4 peers as well; Connection turns their mapped addresses
        // back into IPv4 form.
        acceptor.set_option(asio::ip::v6_only(false), error);
    }
    tcp::endpoint endpoint(tcp::v6(), port);
    if (error) {
        // No IPv6 on this machine: IPv4 alone.
        error_code ignored;
        acceptor.close(ignored);
        acceptor.open(tcp::v4());
        endpoint = tcp::endpoint(tcp::v4(), port);
    }
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    state_->port = acceptor.local_endpoint().port();

    auto state = state_;
    auto loop = [state, failed]() -> Awaitable<void> {
        while (!state->cancelled) {
            auto [error, socket] =
                co_await state->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            // The error from the closed acceptor is expected here and is not passed to `failed`.
            if (state->cancelled) {
                co_return;
            }
            if (error) {
                // These concern one attempt, not the listening socket, so accepting goes on; any
                // other error ends the loop.
                if (error == asio::error::connection_aborted || error == asio::error::interrupted ||
                    error == asio::error::try_again) {
                    continue;
                }
                if (failed) {
                    failed(error);
                }
                co_return;
            }
            setKeepAlive(socket, state->keepAlive);
            auto connection = std::make_shared<Connection>(std::move(socket), state->tls->native(),
                                                           state->handlers);
            // Reported before start(), so that the owner knows the id before a message or the end
            // arrives for it.
            if (state->handlers->accepted) {
                state->handlers->accepted(connection);
            }
            connection->start();
        }
    };
    // The callable itself is passed, not its result: co_spawn keeps it alive, and the coroutine
    // reads its captures `state` and `failed` from it.
    asio::co_spawn(state_->executor, std::move(loop), asio::detached);
}

std::uint16_t PhoneListener::port() const {
    return state_->port;
}

void PhoneListener::cancel() {
    // Set before the close, so that the loop sees it when the aborted accept resumes it.
    state_->cancelled = true;
    error_code ignored;
    state_->acceptor.close(ignored);
}

} // namespace quorvane
