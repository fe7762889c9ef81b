// Deck texts under decks/: NAME.json5 must give exactly the problems listed in NAME.expected,
// one per line; an empty NAME.expected means the deck loads.

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/DeckFileError.h"
#include "Support/FileText.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace quorvane {
namespace {

using testing::fileText;

const std::filesystem::path decks =
    std::filesystem::path(QUORVANE_TEST_DATA) / "DeckEngine/Language/decks";

// A final line feed adds no extra element, and empty text gives an empty list, which is how an
// empty .expected file comes to mean no problems.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// This runs while googletest registers the suite. Directory iteration has no fixed order, so the
// names are sorted to keep the test order the same from run to run.
std::vector<std::string> deckNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(decks)) {
        if (entry.path().extension() == ".json5") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The shipped keys, and a key file "broken" that exists but failed.
ReadyMadeKeys fixtureKeys() {
    // This is a copy, so adding "broken" leaves the shared bundled set untouched.
    ReadyMadeKeys keys = bundledReadyMadeKeys();
    keys.problems["broken"] = {"p1", "p2"};
    return keys;
}

std::vector<std::string> problemsOf(const std::string& text) {
    try {
        DeckFile::parse(text, fixtureKeys());
        // The parsed deck is dropped; an empty list stands for success. Exceptions of other types
        // pass through and fail the test.
        return {};
    } catch (const DeckFileError& error) {
        return error.problems();
    }
}

class DeckFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(DeckFiles, GiveTheirExpectedProblems) {
    auto text = fileText(decks / (GetParam() + ".json5"));
    auto expectedFile = decks / (GetParam() + ".expected");
    auto actual = problemsOf(text);
    // The problems are worked out before this check so that a deck with no .expected file yet has
    // them printed in the failure message.
    ASSERT_TRUE(std::filesystem::exists(expectedFile))
        << "no " << expectedFile << "; the deck gives:\n"
        << ::testing::PrintToString(actual);
    EXPECT_EQ(actual, lines(fileText(expectedFile)));
}

INSTANTIATE_TEST_SUITE_P(Decks, DeckFiles, ::testing::ValuesIn(deckNames()), [](const auto& info) {
    // googletest accepts letters, digits and underscores in a parameter name, so a deck
    // "two-pages" is registered as "two_pages". Two file names that differ just in "-" and "_"
    // would clash.
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace quorvane
