/*
 * Composes the what() text from the message first, then moves the message into its member.
 */
#include "DeckEngine/Language/ExpressionError.h"

namespace quorvane {

ExpressionError::ExpressionError(std::string message, std::size_t offset)
    : std::runtime_error(message + " at character " + std::to_string(offset + 1)),
      message_(std::move(message)), offset_(offset) {}

} // namespace quorvane
