#pragma once

#include "Async/Asio.h"
#include "Async/Lifetime.h"
#include "Async/Task.h"
#include "DeckModel/Deck.h"
#include "DeckModel/MacMessage.h"
#include "DeckModel/PhoneMessage.h"
#include "DeckServer/BonjourAdvertiser.h"
#include "DeckServer/DeckServerOptions.h"
#include "DeckServer/KeyEvent.h"
#include "DeckServer/ListenerState.h"
#include "DeckServer/NetworkInterfaces.h"
#include "DeckServer/PairedPhone.h"
#include "DeckServer/PairedPhones.h"
#include "DeckServer/PairingState.h"
#include "DeckServer/PhoneConnection.h"
#include "DeckServer/PhoneListener.h"
#include "DeckServer/PhoneSession.h"
#include "DeckServer/TlsIdentity.h"
#include "DeckServer/TlsServerContext.h"
#include "Platform/Log.h"

#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

// The phone server: a TLS 1.3 WebSocket listener advertised over DNS-SD, one session per phone
// connection, pairing by one-time code, log-in by token, decks out and key events in. Lives on
// the main actor; `deckFor` and `onKey` are called there, synchronously, in message order.
class DeckServer final : private PhoneSession::Owner {
public:
    using ListenerState = quorvane::ListenerState;
    using Pairing = PairingState;
    using KeyEvent = quorvane::KeyEvent;
    using PairedPhone = quorvane::PairedPhone;

    static constexpr std::uint16_t defaultPort = 47101;
    static constexpr std::int64_t lowestProtocol = 1;
    static constexpr std::int64_t highestProtocol = 1;
    // Connections that have not logged in yet, so that strangers cannot take every file
    // descriptor of the app: beyond them, a new connection closes the oldest waiting one of
    // the address that holds the most, and one address holds at most its share, beyond which
    // its own oldest is closed. A phone that logs in is never closed for them.
    static constexpr std::size_t maxWaitingConnections = 64;
    static constexpr std::size_t maxWaitingPerAddress = 8;

    using Options = DeckServerOptions;

    DeckServer(Executor executor, std::filesystem::path pairedPhonesFile, std::string macID,
               std::uint16_t port = defaultPort, Options options = {});
    ~DeckServer();
    DeckServer(const DeckServer&) = delete;
    DeckServer& operator=(const DeckServer&) = delete;

    // Callbacks set once by the coordinator.
    std::function<void(const KeyEvent&)> onKey = [](const KeyEvent&) {};
    std::function<Deck(const std::string& phone)> deckFor = [](const std::string&) {
        return Deck();
    };
    // Runs after any of the observable fields below changed value.
    std::function<void()> onChange = [] {};

    // Observable state.
    const ListenerState& listenerState() const { return listenerState_; }
    const std::vector<PairedPhone>& pairedPhones() const { return pairedPhones_; }
    bool needsPairingSave() const { return needsPairingSave_; }
    const Pairing& pairing() const { return pairing_; }

    std::uint16_t port() const { return port_; }
    const std::string& macID() const { return macID_; }
    const std::string& fingerprint() const { return fingerprint_; }
    const PairedPhones& paired() const { return paired_; }

    // Starts listening with the identity; throws IdentityError. Does nothing while a listener
    // exists or a retry is pending.
    void start(const TlsIdentity& identity);

    // Sends every logged-in phone its deck if it changed.
    void refresh();
    // Makes `deckFor` give `deck` to every phone, then refreshes.
    void show(const Deck& deck);
    // The pairing window opened (or asks again): a new code and link.
    void startPairing();
    // The pairing window closed.
    void stopPairing();
    // Forgets the paired phone with this id (the menu's command).
    void forget(const std::string& phoneID);
    // Saves the paired phones again after a failed save of a forgotten phone.
    void retryPairingSave();
    // Recomputes `needsPairingSave` and `pairedPhones`.
    void refreshPhones();

private:
    void startListener();
    void listenerReady();
    void listenerWaiting();
    void listenerFailed(std::optional<boost::system::error_code> error);
    static Awaitable<void> retryAfter(Lifetime<DeckServer>::Weak weak,
                                      std::chrono::steady_clock::duration wait);
    void checkNetwork();
    void scheduleNetworkCheck();

    void accept(std::shared_ptr<PhoneConnection> connection);
    void makeRoomFor(const std::string& address);
    void noteWaitingDone();
    void loginDeadlinePassed(std::uint64_t id);
    void dropSession(std::uint64_t id);
    void receive(std::uint64_t id, const std::string& text);

    // PhoneSession::Owner
    std::optional<std::string> pairPhone(const PhoneMessage::Pair& message) override;
    const PairedPhones::Phone* pairedPhone(const PairedPhones::Digest& digest) override;
    Deck deckForPhone(const std::string& phone) override { return deckFor(phone); }
    void key(const KeyEvent& event) override { onKey(event); }
    void forgetPhone(const PairedPhones::Digest& digest) override { forgetToken(digest); }
    void sessionLoggedIn() override {
        noteWaitingDone();
        refreshPhones();
    }

    void withdrawCode();
    std::optional<std::string> pairingHost() const;
    void forgetToken(const PairedPhones::Digest& digest);

    void setListenerState(ListenerState state);
    void setPairing(Pairing pairing);

    Executor executor_;
    Options options_;
    ListenerState listenerState_;
    std::vector<PairedPhone> pairedPhones_;
    bool needsPairingSave_ = false;
    Pairing pairing_;
    std::uint16_t port_;
    PairedPhones paired_;
    std::string macID_;
    std::string fingerprint_;
    std::map<std::uint64_t, std::unique_ptr<PhoneSession>> sessions_;
    std::shared_ptr<TlsServerContext> tls_;
    std::unique_ptr<PhoneListener> listener_;
    BonjourAdvertiser advertiser_;
    Task<void> retry_;
    asio::steady_timer networkTimer_;
    long nextDelay_ = 1;
    // Whether closing waiting connections for the limits has been logged since the last time
    // none waited.
    bool limitLogged_ = false;
    Log log_{"server"};
    // Handlers hold this weakly: once the server is gone they do nothing.
    Lifetime<DeckServer> lifetime_{this};
};

} // namespace quorvane
