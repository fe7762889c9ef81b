#pragma once

#include "Async/Asio.h"
#include "DeckModel/Deck.h"
#include "DeckModel/MacMessage.h"
#include "DeckModel/PhoneMessage.h"
#include "DeckServer/KeyEvent.h"
#include "DeckServer/PairedPhones.h"
#include "DeckServer/PhoneConnection.h"
#include "Platform/Log.h"

#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorvane {

// One phone connection as the server sees it: logged out until a "pair" or "hello" succeeds,
// then the phone's id, the deck it was sent last and the keys of that deck it holds down. Each
// phone message type has its own handler. Lives on the main actor, owned by the server.
class PhoneSession {
public:
    // What a session asks of the server that owns it.
    class Owner {
    public:
        // Pairs a phone with the code of a "pair" message: its token, or none when the code
        // is not the current one or the phone could not be saved.
        virtual std::optional<std::string> pairPhone(const PhoneMessage::Pair& message) = 0;
        virtual const PairedPhones::Phone* pairedPhone(const PairedPhones::Digest& digest) = 0;
        virtual Deck deckForPhone(const std::string& phone) = 0;
        virtual void key(const KeyEvent& event) = 0;
        // The phone of this token asked to be forgotten.
        virtual void forgetPhone(const PairedPhones::Digest& digest) = 0;
        // A session logged in.
        virtual void sessionLoggedIn() = 0;

    protected:
        ~Owner() = default;
    };

    // What happens to the connection once a message has been sent.
    enum class AfterSending { keepOpen, close };

    PhoneSession(Owner& owner, std::shared_ptr<PhoneConnection> connection, Executor executor);
    PhoneSession(const PhoneSession&) = delete;
    PhoneSession& operator=(const PhoneSession&) = delete;

    std::uint64_t id() const { return connection_->id(); }
    const std::string& address() const { return connection_->address(); }
    bool loggedIn() const { return token_.has_value(); }
    const std::optional<PairedPhones::Digest>& token() const { return token_; }

    // Runs `expired` once `wait` has passed (with the timer's error code), unless the session
    // logs in first or ends.
    void startLoginDeadline(std::chrono::steady_clock::duration wait,
                            std::function<void(boost::system::error_code)> expired);

    // One text message from the phone; one that does not read as a phone message is ignored,
    // and so is every message once a closing answer ("unpaired", "update") is on its way.
    void receive(const std::string& text);
    // Sends the phone its deck if it is logged in and the deck changed.
    void sendDeck();
    // The phone was forgotten: its held keys are cancelled and it is told it is unpaired.
    void logOut();
    // Cancels every key the phone holds down.
    void releaseHeld();
    // Ends the connection at once.
    void cancel();

private:
    void handle(const PhoneMessage::Pair& message);
    void handle(const PhoneMessage::Hello& message);
    void handle(const PhoneMessage::Down& message);
    void handle(const PhoneMessage::Up& message);
    void handle(const PhoneMessage::Cancel& message);
    void handle(const PhoneMessage::Forget& message);

    bool protocolMatches(std::int64_t protocol);
    void authenticate(const PairedPhones::Digest& digest);
    void send(const MacMessage& message, AfterSending after);

    Owner& owner_;
    std::shared_ptr<PhoneConnection> connection_;
    asio::steady_timer deadline_;
    std::optional<PairedPhones::Digest> token_;
    std::optional<std::string> phone_;
    std::optional<Deck> deck_;
    std::set<std::string> held_;
    bool closing_ = false;
    Log log_{"server"};
};

} // namespace quorvane
