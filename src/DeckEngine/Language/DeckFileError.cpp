#include "DeckEngine/Language/DeckFileError.h"

namespace quorvane {

namespace {

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& problem : problems) {
        if (&problem != &problems.front()) {
            text += '\n';
        }
        text += problem;
    }
    return text;
}

} // namespace

DeckFileError::DeckFileError(std::vector<std::string> problems)
    : std::runtime_error(joined(problems)), problems_(std::move(problems)) {}

} // namespace quorvane
