#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// The one-sentence error of the TLS identity and of the phone server's start.
class IdentityError : public std::runtime_error {
public:
    explicit IdentityError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

} // namespace quorvane
