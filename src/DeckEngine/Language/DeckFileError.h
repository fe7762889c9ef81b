#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane {

// The error of reading a deck, a plugin manifest or a ready-made key, or of editing the deck
// text: one problem text per fault, in the order found ("<location>: <message>", or the
// message alone). `what()` is the description.
class DeckFileError : public std::runtime_error {
public:
    explicit DeckFileError(std::vector<std::string> problems);

    const std::vector<std::string>& problems() const { return problems_; }
    // The problems joined by line feeds.
    std::string description() const { return what(); }

    bool operator==(const DeckFileError& other) const { return problems_ == other.problems_; }

private:
    std::vector<std::string> problems_;
};

} // namespace quorvane
