#pragma once

#include <string>

namespace quorvane {

// A key event of a logged-in phone: the key's id as the phone sent it and the phone's id.
struct KeyEvent {
    enum class Kind { down, up, cancel };

    Kind kind = Kind::down;
    std::string key;
    std::string phone;

    static KeyEvent down(std::string key, std::string phone) {
        return {Kind::down, std::move(key), std::move(phone)};
    }
    static KeyEvent up(std::string key, std::string phone) {
        return {Kind::up, std::move(key), std::move(phone)};
    }
    static KeyEvent cancel(std::string key, std::string phone) {
        return {Kind::cancel, std::move(key), std::move(phone)};
    }

    bool operator==(const KeyEvent&) const = default;
};

} // namespace quorvane
