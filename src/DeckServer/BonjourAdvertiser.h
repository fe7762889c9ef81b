#pragma once

#include "Async/Asio.h"
#include "Platform/Log.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvane {

// Advertises one service over DNS-SD through Avahi: the computer's name, the given type and a
// TXT record with the single entry "id". Without an Avahi daemon it logs that once per
// advertiser and does nothing; the service is still reachable by address.
class BonjourAdvertiser {
public:
    BonjourAdvertiser(Executor executor, std::string type, std::string id);
    ~BonjourAdvertiser();
    BonjourAdvertiser(const BonjourAdvertiser&) = delete;
    BonjourAdvertiser& operator=(const BonjourAdvertiser&) = delete;

    // Advertises `port`, replacing an earlier advertisement.
    void advertise(std::uint16_t port);

    // Withdraws the advertisement.
    void stop();

    bool advertising() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quorvane
