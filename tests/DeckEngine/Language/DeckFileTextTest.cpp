/*
 * Checks edits made straight to the source text of a deck. The golden test reads a command from an
 * .edit file, runs it through applyEdit on the matching .before.json5 text, and compares the
 * edited text or the DeckFileError description with a sibling file. The other tests go a level
 * lower, to the scanner's byte offsets, the reading of repeat paths and the refusal of deep
 * nesting.
 */
#include "DeckEngine/Language/DeckFileText.h"

#include "DeckEngine/Language/DeckFileError.h"
#include "Json5/Json5TestFiles.h"
#include "Support/FileText.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::fileText;

const fs::path folder = fs::path(QUORVANE_TEST_DATA) / "DeckEngine" / "Language" / "edits";

// "workspace" shows one repeated item; "roaming" repeats over the agents elsewhere itself.
ReadyMadeKeys readyMadeKeys() {
    ReadyMadeKeys keys;
    keys.keys["workspace"] = ReadyMadeKey{KeySpec{}, "workspace.json5"};
    KeySpec roaming;
    roaming.repeatOver = Expression::path({"elsewhere"});
    keys.keys["roaming"] = ReadyMadeKey{roaming, "roaming.json5"};
    return keys;
}

// Runs the edit that an .edit file names: "layout fit", "layout <columns> <rows>",
// "haptics <name>" or "elsewhere true|false".
std::string applyEdit(const std::string& edit, const std::string& text) {
    // Extraction with >> skips whitespace, so a line feed at the end of an .edit file does not
    // become part of the last word.
    std::istringstream words(edit);
    std::string operation;
    words >> operation;
    if (operation == "layout") {
        std::string first;
        words >> first;
        if (first == "fit") {
            return DeckFileText::setting(DeckLayout::fit(), text);
        }
        // The word after "layout" is read as text first because it may be "fit" or a number. For
        // "layout 8 4", first is "8", which std::stoll turns into the column count, and rows
        // becomes 4.
        std::int64_t rows = 0;
        words >> rows;
        return DeckFileText::setting(DeckLayout::grid(std::stoll(first), rows), text);
    }
    if (operation == "haptics") {
        std::string name;
        words >> name;
        return DeckFileText::setting(deckHapticsTexts.parse(name).value(), text);
    }
    if (operation == "elsewhere") {
        std::string flag;
        words >> flag;
        return DeckFileText::showingElsewhere(flag == "true", text, readyMadeKeys());
    }
    throw std::invalid_argument("unknown edit " + edit);
}

TEST(DeckFileText, GoldenEdits) {
    auto edits = fixtures::filesIn(folder, ".edit");
    // With no .edit files found, the loop would run zero times and the test would pass without
    // checking anything.
    ASSERT_FALSE(edits.empty());
    for (const auto& file : edits) {
        std::string name = file.stem().string();
        SCOPED_TRACE(name);
        std::string edit = fileText(file);
        std::string before = fileText(folder / (name + ".before.json5"));
        fs::path after = folder / (name + ".after.json5");
        fs::path error = folder / (name + ".error");
        try {
            std::string result = applyEdit(edit, before);
            // The files present decide what is expected: an edit that succeeds needs an
            // .after.json5 file, one that is refused needs an .error file. Otherwise the test
            // fails and prints what the edit gave.
            if (fs::exists(after)) {
                EXPECT_EQ(result, fileText(after));
            } else {
                ADD_FAILURE() << "edited to: " << result;
            }
        } catch (const DeckFileError& failure) {
            if (fs::exists(error)) {
                std::string expected = fileText(error);
                // The description has no line feed after its last problem, but a text file usually
                // ends in one.
                while (!expected.empty() && expected.back() == '\n') {
                    expected.pop_back();
                }
                EXPECT_EQ(failure.description(), expected);
            } else {
                ADD_FAILURE() << "refused: " << failure.description();
            }
        }
    }
}

TEST(DeckFileText, ScannedRangesCountTheByteOrderMark) {
    // Offsets are bytes into the whole text, including the three bytes of the mark: the brace is
    // at 3, the name a at 5, the number 1 at 9. Leaving the mark out of the count would shift an
    // edit by three bytes.
    std::string text = "\xEF\xBB\xBF{ a: [1, 'x' ,], 'b\\u0063': {} }";
    DeckFileText::Scanner scanner(text);
    EXPECT_EQ(scanner.offset, 3u);
    DeckFileText::Node root = DeckFileText::parseValue(scanner);
    EXPECT_EQ(root.start, 3u);
    EXPECT_EQ(root.end, text.size());
    const auto& members = DeckFileText::members(root.kind, "the deck");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].start, 5u);
    const auto& list = std::get<DeckFileText::Node::Array>(members[0].value.kind);
    ASSERT_EQ(list.elements.size(), 2u);
    EXPECT_EQ(list.elements[0].value.start, 9u);
    EXPECT_EQ(list.elements[0].comma, 10u);
    EXPECT_EQ(list.elements[1].value.start, 12u);
    EXPECT_EQ(list.elements[1].value.end, 15u);
    // The string ends at 15, exclusive, and a blank stands there, so the comma's place is recorded
    // on its own and cannot be derived from the end of the value.
    EXPECT_EQ(list.elements[1].comma, 16u);
    // The key is stored decoded, while start still points at its opening quote in the source.
    EXPECT_EQ(members[1].key, "bc");
    EXPECT_EQ(members[1].start, 20u);
}

TEST(DeckFileText, RepeatPathReadsOnlyAPathExpression) {
    auto repeatOf = [](const std::string& text) {
        DeckFileText::Scanner scanner(text);
        return DeckFileText::repeatPath(DeckFileText::parseValue(scanner).kind);
    };
    EXPECT_EQ(repeatOf("{ repeat: 'agents.workspaces' }"),
              (std::vector<std::string>{"agents", "workspaces"}));
    // A call, a path with an empty name, a number and a value that is not an object give nullopt
    // here, not an exception.
    EXPECT_EQ(repeatOf("{ repeat: 'count(workspaces, true)' }"), std::nullopt);
    EXPECT_EQ(repeatOf("{ repeat: 'a..b' }"), std::nullopt);
    EXPECT_EQ(repeatOf("{ repeat: 3 }"), std::nullopt);
    EXPECT_EQ(repeatOf("['workspaces']"), std::nullopt);
}

TEST(DeckFileText, DeepNestingIsRefusedNotOverflowed) {
    // The brackets are left unclosed, so the text is malformed in any case. The point is that
    // reading it ends in a DeckFileError and not in an exhausted stack.
    std::string text = "{ a: " + std::string(100000, '[');
    EXPECT_THROW(DeckFileText::setting(DeckHaptics::off, text), DeckFileError);
}

} // namespace
} // namespace quorvane
