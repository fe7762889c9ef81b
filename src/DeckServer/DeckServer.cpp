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
      advertiser_(executor, std::string(PairingLink::bonjourType), macID_),
      networkTimer_(executor) {
    refreshPhones();
}

DeckServer::~DeckServer() {
    lifetime_.end();
    retry_.cancel();
    networkTimer_.cancel();
    if (listener_) {
        listener_->cancel();
    }
    for (auto& [id, session] : sessions_) {
        session->cancel();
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
    PhoneConnectionHandlers handlers{
        lifetime_.whileAlive(
            [](DeckServer& self, std::shared_ptr<PhoneConnection> connection) {
                self.accept(std::move(connection));
            },
            [](std::shared_ptr<PhoneConnection> connection) { connection->cancel(); }),
        lifetime_.whileAlive([](DeckServer& self, std::uint64_t id, const std::string& message) {
            self.receive(id, message);
        }),
        lifetime_.whileAlive([](DeckServer& self, std::uint64_t id) { self.dropSession(id); }),
    };
    auto listener =
        std::make_unique<PhoneListener>(executor_, tls_, std::move(handlers), options_.keepAlive);
    PhoneListener* current = listener.get();
    try {
        listener->listen(port_, lifetime_.whileAlive(
                                    [current](DeckServer& self, boost::system::error_code error) {
                                        if (self.listener_.get() == current) {
                                            self.listenerFailed(error);
                                        }
                                    }));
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
    networkTimer_.async_wait(
        lifetime_.whileAlive([](DeckServer& self, boost::system::error_code error) {
            if (!error) {
                self.checkNetwork();
                self.scheduleNetworkCheck();
            }
        }));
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
    retry_ = Task<void>::spawn(executor_, retryAfter(lifetime_.weak(), options_.retryUnit * delay));
}

Awaitable<void> DeckServer::retryAfter(Lifetime<DeckServer>::Weak weak,
                                       std::chrono::steady_clock::duration wait) {
    if (!co_await sleepUnlessCancelled(wait)) {
        co_return;
    }
    if (DeckServer* self = weak.get()) {
        self->retry_ = Task<void>();
        self->startListener();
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
        if (session->token()) {
            connected.insert(*session->token());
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
    makeRoomFor(connection->address());
    auto id = connection->id();
    auto& session = sessions_[id];
    PhoneSession::Owner& owner = *this;
    session = std::make_unique<PhoneSession>(owner, std::move(connection), executor_);
    session->startLoginDeadline(
        options_.loginDeadline,
        lifetime_.whileAlive([id](DeckServer& self, boost::system::error_code error) {
            if (!error) {
                self.loginDeadlinePassed(id);
            }
        }));
}

void DeckServer::makeRoomFor(const std::string& address) {
    // The waiting connections by address, oldest first (ids grow with time).
    std::map<std::string, std::vector<std::uint64_t>> waiting;
    std::size_t total = 0;
    for (const auto& [id, session] : sessions_) {
        if (!session->loggedIn()) {
            waiting[session->address()].push_back(id);
            ++total;
        }
    }
    const std::vector<std::uint64_t>* from = nullptr;
    if (auto own = waiting.find(address);
        own != waiting.end() && own->second.size() >= maxWaitingPerAddress) {
        from = &own->second;
    } else if (total >= maxWaitingConnections) {
        for (const auto& [each, ids] : waiting) {
            if (!from || ids.size() > from->size() ||
                (ids.size() == from->size() && ids.front() < from->front())) {
                from = &ids;
            }
        }
    }
    if (from == nullptr) {
        return;
    }
    if (!limitLogged_) {
        limitLogged_ = true;
        log_.notice("Too many phone connections have not logged in; closing the oldest of them");
    }
    auto found = sessions_.find(from->front());
    std::unique_ptr<PhoneSession> oldest = std::move(found->second);
    sessions_.erase(found);
    oldest->cancel();
}

void DeckServer::noteWaitingDone() {
    bool anyWaiting = std::any_of(sessions_.begin(), sessions_.end(),
                                  [](const auto& entry) { return !entry.second->loggedIn(); });
    if (!anyWaiting) {
        limitLogged_ = false;
    }
}

void DeckServer::loginDeadlinePassed(std::uint64_t id) {
    auto found = sessions_.find(id);
    if (found != sessions_.end() && !found->second->loggedIn()) {
        found->second->cancel();
    }
}

void DeckServer::dropSession(std::uint64_t id) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    std::unique_ptr<PhoneSession> session = std::move(found->second);
    sessions_.erase(found);
    session->releaseHeld();
    noteWaitingDone();
    refreshPhones();
}

void DeckServer::receive(std::uint64_t id, const std::string& text) {
    if (auto found = sessions_.find(id); found != sessions_.end()) {
        found->second->receive(text);
    }
}

std::optional<std::string> DeckServer::pairPhone(const PhoneMessage::Pair& message) {
    std::optional<std::string> token;
    try {
        token = paired_.pair(message.code, message.name, options_.now());
    } catch (const std::exception& e) {
        log_.error("Can't save the paired phone: %{public}s", e.what());
        return std::nullopt;
    }
    if (token) {
        setPairing(Pairing::paired(message.name));
        log_.info("Paired %{public}s", message.name);
    }
    return token;
}

const PairedPhones::Phone* DeckServer::pairedPhone(const PairedPhones::Digest& digest) {
    return paired_.phone(digest);
}

void DeckServer::refresh() {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, session] : sessions_) {
        ids.push_back(id);
    }
    for (auto id : ids) {
        // A callback may have dropped a session meanwhile.
        if (auto found = sessions_.find(id); found != sessions_.end()) {
            found->second->sendDeck();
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
        if (session->token() == digest) {
            session->logOut();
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
