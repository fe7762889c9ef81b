#include "DeckServer/DeckServer.h"

#include "Async/Sleep.h"
#include "DeckModel/PairingLink.h"
#include "DeckServer/IdentityError.h"

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <cerrno>

namespace quorvane {

DeckServer::DeckServer(Executor executor, std::filesystem::path pairedPhonesFile, std::string macID,
                       std::uint16_t port, Options options)
    : executor_(executor), options_(std::move(options)), port_(port),
      paired_(std::move(pairedPhonesFile)), macID_(std::move(macID)),
      advertiser_(executor, std::string(PairingLink::bonjourType), macID_), networkTimer_(executor),
      self_(std::make_shared<DeckServer*>(this)) {
    refreshPhones();
}

DeckServer::~DeckServer() {
    self_.reset();
    retry_.cancel();
    networkTimer_.cancel();
    if (listener_) {
        listener_->cancel();
    }
    for (auto& [id, session] : sessions_) {
        if (session.deadline) {
            session.deadline->cancel();
        }
        session.connection->cancel();
    }
}

// Listener

void DeckServer::start(const TlsIdentity& identity) {
    if (listener_ || retry_) {
        return;
    }
    if (identity.certificateDer.empty()) {
        throw IdentityError("The TLS identity has no certificate");
    }
    fingerprint_ = PairingLink::fingerprintOfCertificate(identity.certificateDer);
    tls_ = std::make_shared<TlsServerContext>(identity);
    startListener();
}

void DeckServer::startListener() {
    std::weak_ptr<DeckServer*> weak = self_;
    auto listener = std::make_unique<PhoneListener>(
        executor_, tls_,
        PhoneConnectionHandlers{[weak](std::shared_ptr<PhoneConnection> connection) {
                                    if (auto self = weak.lock()) {
                                        (*self)->accept(std::move(connection));
                                    } else {
                                        connection->cancel();
                                    }
                                },
                                [weak](std::uint64_t id, std::string message) {
                                    if (auto self = weak.lock()) {
                                        (*self)->receive(id, message);
                                    }
                                },
                                [weak](std::uint64_t id) {
                                    if (auto self = weak.lock()) {
                                        (*self)->dropSession(id);
                                    }
                                }});
    PhoneListener* current = listener.get();
    try {
        listener->listen(port_, [weak, current](boost::system::error_code error) {
            auto self = weak.lock();
            if (self && (*self)->listener_.get() == current) {
                (*self)->listenerFailed(error);
            }
        });
    } catch (const boost::system::system_error& e) {
        listenerFailed(e.code());
        return;
    }
    listener_ = std::move(listener);
    if (options_.advertise) {
        advertiser_.advertise(listener_->port());
    }
    checkNetwork();
    scheduleNetworkCheck();
}

void DeckServer::checkNetwork() {
    if (!listener_) {
        return;
    }
    bool network = NetworkInterfaces::hasNetwork(options_.interfaces());
    if (network && listenerState_.kind != ListenerState::Kind::ready) {
        listenerReady();
    } else if (!network && listenerState_.kind != ListenerState::Kind::waiting) {
        listenerWaiting();
    }
}

void DeckServer::scheduleNetworkCheck() {
    networkTimer_.expires_after(options_.networkCheck);
    std::weak_ptr<DeckServer*> weak = self_;
    networkTimer_.async_wait([weak](boost::system::error_code error) {
        auto self = weak.lock();
        if (!self || error) {
            return;
        }
        (*self)->checkNetwork();
        (*self)->scheduleNetworkCheck();
    });
}

void DeckServer::listenerReady() {
    port_ = listener_->port();
    nextDelay_ = 1;
    setListenerState(ListenerState::ready());
    if (pairing_.kind == Pairing::Kind::connecting) {
        startPairing();
    }
}

void DeckServer::listenerWaiting() {
    setListenerState(ListenerState::waiting());
    withdrawCode();
}

void DeckServer::listenerFailed(std::optional<boost::system::error_code> error) {
    if (listener_) {
        listener_->cancel();
        listener_.reset();
    }
    networkTimer_.cancel();
    advertiser_.stop();
    withdrawCode();
    long delay = nextDelay_;
    nextDelay_ = std::min(2 * delay, 30L);
    bool inUse =
        error && *error == boost::system::error_code(EADDRINUSE, boost::system::system_category());
    setListenerState(ListenerState::retrying(delay, inUse));
    log_.error("Phone listener stopped. Retrying in %lds", delay);
    std::weak_ptr<DeckServer*> weak = self_;
    retry_ = Task<void>::spawn(executor_, retryAfter(weak, options_.retryUnit * delay));
}

Awaitable<void> DeckServer::retryAfter(std::weak_ptr<DeckServer*> weak,
                                       std::chrono::steady_clock::duration wait) {
    try {
        co_await sleep(wait);
    } catch (...) {
        co_return; // cancelled
    }
    if (auto self = weak.lock()) {
        (*self)->retry_ = Task<void>();
        (*self)->startListener();
    }
}

// Published state

void DeckServer::setListenerState(ListenerState state) {
    if (state == listenerState_) {
        return;
    }
    listenerState_ = state;
    onChange();
}

void DeckServer::setPairing(Pairing pairing) {
    if (pairing == pairing_) {
        return;
    }
    pairing_ = std::move(pairing);
    onChange();
}

void DeckServer::refreshPhones() {
    bool needsSave = !paired_.pending().empty();
    std::set<PairedPhones::Digest> connected;
    for (const auto& [id, session] : sessions_) {
        if (session.token) {
            connected.insert(*session.token);
        }
    }
    std::vector<PairedPhone> phones;
    for (const auto& [digest, phone] : paired_.sortedPhones()) {
        phones.push_back(
            PairedPhone{phone.id, phone.name, phone.paired, connected.contains(digest)});
    }
    bool changed = needsSave != needsPairingSave_ || phones != pairedPhones_;
    needsPairingSave_ = needsSave;
    pairedPhones_ = std::move(phones);
    if (changed) {
        onChange();
    }
}

// Sessions

void DeckServer::accept(std::shared_ptr<PhoneConnection> connection) {
    auto waiting = std::count_if(sessions_.begin(), sessions_.end(),
                                 [](const auto& entry) { return !entry.second.token; });
    if (static_cast<std::size_t>(waiting) >= maxWaitingConnections) {
        connection->cancel();
        return;
    }
    auto id = connection->id();
    Session& session = sessions_[id];
    session.connection = connection;
    session.deadline = std::make_shared<asio::steady_timer>(executor_, options_.loginDeadline);
    std::weak_ptr<DeckServer*> weak = self_;
    session.deadline->async_wait([weak, id](boost::system::error_code error) {
        auto self = weak.lock();
        if (!self || error) {
            return;
        }
        auto& sessions = (*self)->sessions_;
        auto found = sessions.find(id);
        if (found != sessions.end() && !found->second.token) {
            found->second.connection->cancel();
        }
    });
}

void DeckServer::dropSession(std::uint64_t id) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    Session session = std::move(found->second);
    sessions_.erase(found);
    if (session.deadline) {
        session.deadline->cancel();
    }
    releaseHeld(session);
    refreshPhones();
}

void DeckServer::receive(std::uint64_t id, const std::string& text) {
    std::optional<PhoneMessage> message;
    try {
        message = PhoneMessage::decode(text);
    } catch (const std::exception&) {
        return; // not a phone message: ignored, the connection stays
    }
    handleMessage(id, *message);
}

void DeckServer::handleMessage(std::uint64_t id, const PhoneMessage& message) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    Session& session = found->second;
    bool loggedIn = session.token.has_value();
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, PhoneMessage::Pair>) {
                if (!loggedIn && protocolMatches(session, m.protocol)) {
                    pair(id, m);
                }
            } else if constexpr (std::is_same_v<M, PhoneMessage::Hello>) {
                if (!loggedIn && protocolMatches(session, m.protocol)) {
                    hello(id, m);
                }
            } else if constexpr (std::is_same_v<M, PhoneMessage::Down>) {
                if (loggedIn) {
                    session.held.insert(m.key);
                    onKey(KeyEvent::down(m.key, *session.phone));
                }
            } else if constexpr (std::is_same_v<M, PhoneMessage::Up>) {
                if (loggedIn) {
                    session.held.erase(m.key);
                    onKey(KeyEvent::up(m.key, *session.phone));
                }
            } else if constexpr (std::is_same_v<M, PhoneMessage::Cancel>) {
                if (loggedIn) {
                    session.held.erase(m.key);
                    onKey(KeyEvent::cancel(m.key, *session.phone));
                }
            } else {
                if (loggedIn) {
                    auto digest = *session.token;
                    forgetToken(digest);
                }
            }
        },
        message.value);
}

bool DeckServer::protocolMatches(Session& session, std::int64_t protocol) {
    if (protocol >= lowestProtocol && protocol <= highestProtocol) {
        return true;
    }
    std::string range = std::to_string(lowestProtocol) + "..." + std::to_string(highestProtocol);
    log_.notice("A phone speaks version %ld of the API, outside %{public}s",
                static_cast<long>(protocol), range);
    auto app = protocol > highestProtocol ? MacMessage::App::mac : MacMessage::App::phone;
    send(session.connection, MacMessage::update(app), true);
    return false;
}

void DeckServer::pair(std::uint64_t id, const PhoneMessage::Pair& message) {
    auto connection = sessions_.at(id).connection;
    std::optional<std::string> token;
    try {
        token = paired_.pair(message.code, message.name, options_.now());
    } catch (const std::exception& e) {
        log_.error("Can't save the paired phone: %{public}s", e.what());
        send(connection, MacMessage::unpaired(), true);
        return;
    }
    if (!token) {
        send(connection, MacMessage::unpaired(), true);
        return;
    }
    setPairing(Pairing::paired(message.name));
    log_.info("Paired %{public}s", message.name);
    send(connection, MacMessage::paired(*token), false);
    auto found = sessions_.find(id);
    if (found != sessions_.end()) {
        authenticate(found->second, PairedPhones::tokenDigest(*token));
    }
}

void DeckServer::hello(std::uint64_t id, const PhoneMessage::Hello& message) {
    Session& session = sessions_.at(id);
    auto digest = PairedPhones::tokenDigest(message.token);
    if (paired_.phone(digest) == nullptr) {
        send(session.connection, MacMessage::unpaired(), true);
        return;
    }
    authenticate(session, digest);
}

void DeckServer::authenticate(Session& session, const PairedPhones::Digest& digest) {
    const PairedPhones::Phone* phone = paired_.phone(digest);
    if (phone == nullptr) {
        return;
    }
    session.token = digest;
    session.phone = phone->id;
    if (session.deadline) {
        session.deadline->cancel();
        session.deadline.reset();
    }
    refreshPhones();
    sendDeck(session);
}

void DeckServer::releaseHeld(Session& session) {
    std::set<std::string> held;
    held.swap(session.held);
    if (!session.phone) {
        return;
    }
    std::string phone = *session.phone;
    for (const auto& key : held) {
        onKey(KeyEvent::cancel(key, phone));
    }
}

void DeckServer::sendDeck(Session& session) {
    if (!session.phone) {
        return;
    }
    Deck deck = deckFor(*session.phone);
    if (session.deck && *session.deck == deck) {
        return;
    }
    session.deck = deck;
    send(session.connection, MacMessage::deck(std::move(deck)), false);
}

void DeckServer::send(const std::shared_ptr<PhoneConnection>& connection, const MacMessage& message,
                      bool closeAfter) {
    std::string text;
    try {
        text = message.text();
    } catch (const std::exception& e) {
        log_.error("Can't encode a message for a phone: %{public}s", e.what());
        return;
    }
    std::function<void()> done;
    if (closeAfter) {
        std::weak_ptr<PhoneConnection> weak = connection;
        done = [weak] {
            if (auto c = weak.lock()) {
                c->close();
            }
        };
    }
    connection->send(std::move(text), std::move(done));
}

void DeckServer::refresh() {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, session] : sessions_) {
        ids.push_back(id);
    }
    for (auto id : ids) {
        // A callback may have dropped a session meanwhile.
        if (auto found = sessions_.find(id); found != sessions_.end()) {
            sendDeck(found->second);
        }
    }
}

void DeckServer::show(const Deck& deck) {
    deckFor = [deck](const std::string&) { return deck; };
    refresh();
}

// Pairing

void DeckServer::startPairing() {
    if (listenerState_.kind != ListenerState::Kind::ready) {
        setPairing(Pairing::connecting());
        return;
    }
    std::string code = PairedPhones::randomHex(16);
    paired_.setCode(PairedPhones::Code{code, options_.now() + PairedPhones::codeLifetime});
    auto host = pairingHost();
    if (!host) {
        setPairing(Pairing::noNetwork());
        return;
    }
    PairingLink link{*host, port_, code, macID_, fingerprint_};
    setPairing(Pairing::waiting(link.url()));
}

void DeckServer::stopPairing() {
    paired_.setCode(std::nullopt);
    setPairing(Pairing::idle());
}

void DeckServer::withdrawCode() {
    if (pairing_.kind != Pairing::Kind::waiting) {
        return;
    }
    paired_.setCode(std::nullopt);
    setPairing(Pairing::connecting());
}

std::optional<std::string> DeckServer::pairingHost() const {
    auto addresses = options_.interfaces();
    if (addresses.empty()) {
        return std::nullopt;
    }
    return NetworkInterfaces::chooseHost(addresses, options_.primaryInterfaces(),
                                         options_.localHostName());
}

// Forgetting

void DeckServer::forget(const std::string& phoneID) {
    for (const auto& [digest, phone] : paired_.sortedPhones()) {
        if (phone.id == phoneID) {
            auto found = digest;
            forgetToken(found);
            return;
        }
    }
}

void DeckServer::forgetToken(const PairedPhones::Digest& digest) {
    try {
        paired_.forget(digest);
        log_.info("Forgot a phone");
    } catch (const std::exception& e) {
        log_.error("Can't save the forgotten phone: %{public}s", e.what());
    }
    for (auto& [id, session] : sessions_) {
        if (session.token && *session.token == digest) {
            releaseHeld(session);
            session.token.reset();
            session.phone.reset();
            send(session.connection, MacMessage::unpaired(), true);
        }
    }
    refreshPhones();
}

void DeckServer::retryPairingSave() {
    if (paired_.pending().empty()) {
        return;
    }
    try {
        paired_.save();
    } catch (const std::exception& e) {
        log_.error("Can't save pairings: %{public}s", e.what());
        return;
    }
    refreshPhones();
}

} // namespace quorvane
