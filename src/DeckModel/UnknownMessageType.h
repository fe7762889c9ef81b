#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// A message whose "type" names no message of its set.
class UnknownMessageType : public std::runtime_error {
public:
    explicit UnknownMessageType(std::string type)
        : std::runtime_error("The message type \"" + type + "\" is unknown."),
          type_(std::move(type)) {}

    const std::string& type() const { return type_; }

private:
    std::string type_;
};

} // namespace quorvane
