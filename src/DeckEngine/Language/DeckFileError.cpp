/*
 * Joins the problems for what() before moving the list into its member.
 */
#include "DeckEngine/Language/DeckFileError.h"

#include "Text/Joined.h"

namespace quorvane {

DeckFileError::DeckFileError(std::vector<std::string> problems)
    : std::runtime_error(text::joined(problems, "\n")), problems_(std::move(problems)) {}

} // namespace quorvane
