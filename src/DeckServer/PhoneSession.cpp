/*
 * Turns the text messages of one phone into calls on the session's Owner and sends the answers
 * back. receive() decodes a text and picks the handler by message type. A pair or hello message
 * that is accepted leads to authenticate(), which records the phone and sends its deck; key events
 * count only after that. An answer sent with AfterSending::close sets closing_, which stops
 * further input while the connection delivers that last message and closes.
 */
#include "DeckServer/PhoneSession.h"

#include "DeckServer/DeckServer.h"

#include <utility>

namespace quorvane {

PhoneSession::PhoneSession(Owner& owner, std::shared_ptr<PhoneConnection> connection,
                           Executor executor)
    : owner_(owner), connection_(std::move(connection)), deadline_(executor) {}

// Cancelling the timer does not drop `expired`: Asio calls it with operation_aborted, so the
// callback must check its error code before acting.
void PhoneSession::startLoginDeadline(std::chrono::steady_clock::duration wait,
                                      std::function<void(boost::system::error_code)> expired) {
    deadline_.expires_after(wait);
    deadline_.async_wait(std::move(expired));
}

void PhoneSession::receive(const std::string& text) {
    if (closing_) {
        return;
    }
    std::optional<PhoneMessage> message;
    try {
        message = PhoneMessage::decode(text);
    } catch (const std::exception&) {
        return; // not a phone message: ignored, the connection stays
    }
    std::visit([this](const auto& m) { handle(m); }, message->value);
}

void PhoneSession::handle(const PhoneMessage::Pair& message) {
    if (loggedIn() || !protocolMatches(message.protocol)) {
        return;
    }
    std::optional<std::string> token = owner_.pairPhone(message);
    if (!token) {
        send(MacMessage::unpaired(), AfterSending::close);
        return;
    }
    // Sent before authenticate(), which sends the deck, so that the phone has its token first.
    send(MacMessage::paired(*token), AfterSending::keepOpen);
    authenticate(PairedPhones::tokenDigest(*token));
}

void PhoneSession::handle(const PhoneMessage::Hello& message) {
    if (loggedIn() || !protocolMatches(message.protocol)) {
        return;
    }
    auto digest = PairedPhones::tokenDigest(message.token);
    if (owner_.pairedPhone(digest) == nullptr) {
        send(MacMessage::unpaired(), AfterSending::close);
        return;
    }
    authenticate(digest);
}

void PhoneSession::handle(const PhoneMessage::Down& message) {
    if (loggedIn()) {
        // Only keys of the deck it was sent count as held, so that a phone cannot grow the
        // set without bound.
        if (deck_ && deck_->hasKey(message.key)) {
            held_.insert(message.key);
        }
        owner_.key(KeyEvent::down(message.key, *phone_));
    }
}

void PhoneSession::handle(const PhoneMessage::Up& message) {
    if (loggedIn()) {
        // A released key must leave the set, or releaseHeld() would later send a cancel for a key
        // already up.
        held_.erase(message.key);
        owner_.key(KeyEvent::up(message.key, *phone_));
    }
}

void PhoneSession::handle(const PhoneMessage::Cancel& message) {
    if (loggedIn()) {
        held_.erase(message.key);
        owner_.key(KeyEvent::cancel(message.key, *phone_));
    }
}

void PhoneSession::handle(const PhoneMessage::Forget&) {
    if (loggedIn()) {
        // Copied because a logOut() during the call would reset token_ and leave a reference to it
        // dangling.
        auto digest = *token_;
        owner_.forgetPhone(digest);
    }
}

bool PhoneSession::protocolMatches(std::int64_t protocol) {
    constexpr auto lowest = DeckServer::lowestProtocol;
    constexpr auto highest = DeckServer::highestProtocol;
    if (protocol >= lowest && protocol <= highest) {
        return true;
    }
    std::string range = std::to_string(lowest) + "..." + std::to_string(highest);
    log_.notice("A phone speaks version %ld of the API, outside %{public}s",
                static_cast<long>(protocol), range);
    // Names the side that is too old: were the range 2...3, a phone speaking 4 would get App::mac
    // and one speaking 1 App::phone.
    auto app = protocol > highest ? MacMessage::App::mac : MacMessage::App::phone;
    send(MacMessage::update(app), AfterSending::close);
    return false;
}

void PhoneSession::authenticate(const PairedPhones::Digest& digest) {
    const PairedPhones::Phone* phone = owner_.pairedPhone(digest);
    if (phone == nullptr) {
        return;
    }
    // Set before sessionLoggedIn(), so that the owner already sees this session as logged in.
    token_ = digest;
    phone_ = phone->id;
    deadline_.cancel();
    owner_.sessionLoggedIn();
    sendDeck();
}

void PhoneSession::logOut() {
    // Comes first because the cancel events need phone_, which is reset below.
    releaseHeld();
    token_.reset();
    phone_.reset();
    send(MacMessage::unpaired(), AfterSending::close);
}

void PhoneSession::releaseHeld() {
    // The keys and the phone's id are taken into locals, so that a call back into this session
    // from owner_.key() cannot change them during the loop. A second call finds no keys and does
    // nothing.
    std::set<std::string> held;
    held.swap(held_);
    if (!phone_) {
        return;
    }
    std::string phone = *phone_;
    for (const auto& key : held) {
        owner_.key(KeyEvent::cancel(key, phone));
    }
}

void PhoneSession::sendDeck() {
    if (!phone_) {
        return;
    }
    Deck deck = owner_.deckForPhone(*phone_);
    if (deck_ && *deck_ == deck) {
        return;
    }
    deck_ = deck;
    send(MacMessage::deck(std::move(deck)), AfterSending::keepOpen);
}

void PhoneSession::send(const MacMessage& message, AfterSending after) {
    std::string text;
    try {
        text = message.text();
    } catch (const std::exception& e) {
        log_.error("Can't encode a message for a phone: %{public}s", e.what());
        return;
    }
    std::function<void()> done;
    if (after == AfterSending::close) {
        closing_ = true;
        // The connection is handed this callback to keep until the message is processed, so a
        // shared pointer in it would make the connection own itself.
        std::weak_ptr<PhoneConnection> weak = connection_;
        done = [weak] {
            if (auto connection = weak.lock()) {
                connection->close();
            }
        };
    }
    connection_->send(std::move(text), std::move(done));
}

void PhoneSession::cancel() {
    deadline_.cancel();
    connection_->cancel();
}

} // namespace quorvane
