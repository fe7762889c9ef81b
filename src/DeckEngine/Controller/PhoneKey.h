#pragma once

#include <string>

namespace quorvane {

// The key that a phone's key event names: the key's id as the phone sent it (with the deck's
// generation) and the phone's id.
struct PhoneKey {
    std::string key;
    std::string phone;
};

} // namespace quorvane
