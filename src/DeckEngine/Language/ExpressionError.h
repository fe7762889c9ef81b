#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace quorvane {

// A parse error of an expression or template: the message and the offset, counted in
// characters (grapheme clusters) from 0. Its text is "<message> at character <offset + 1>".
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(std::string message, std::size_t offset);

    const std::string& message() const { return message_; }
    std::size_t offset() const { return offset_; }

    bool operator==(const ExpressionError& other) const {
        return message_ == other.message_ && offset_ == other.offset_;
    }

private:
    std::string message_;
    std::size_t offset_;
};

} // namespace quorvane
