#include "DeckEngine/Language/DefaultDeck.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DeckFileText.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

constexpr std::string_view expectedText =
    R"(// Quorvane's deck: what the phone shows and what its keys do. Ask your coding agent to change
// it; the agent skill in Quorvane's Settings teaches it how.
{
  // "fit" makes the keys as large as the screen allows; { columns: 8, rows: 4 } fixes a grid,
  // which turns with the phone.
  layout: "fit",
  pages: {
    home: {
      // A key for every workspace of the tool chosen in Quorvane's menu, in its order, then
      // one for each agent elsewhere: in another tool, or in an app (VS Code, Cursor, the
      // ChatGPT app…) once it's connected in Settings. A press shows it.
      keys: [{ repeat: "workspaces", use: "workspace" }, { repeat: "elsewhere", use: "workspace" }],
      // A fixed grid's cells left over are blank keys. A press on one opens a new tab, in the
      // folder of the tab on screen; { new: "~/code" } opens it there instead.
      empty: { press: ["new"] },
    },
  },
}
)";

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DefaultDeck, TextIsExact) {
    std::string_view text = defaultDeckText();
    EXPECT_EQ(text, expectedText);
    EXPECT_EQ(text.size(), 910u);
    EXPECT_EQ(text.back(), '\n');
    auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 18u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool ascii = std::all_of(lines[i].begin(), lines[i].end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ(ascii, i != 10) << "line " << i + 1;
        EXPECT_EQ(lines[i].find('\t'), std::string::npos) << "line " << i + 1;
    }
    EXPECT_NE(lines[10].find("app\xE2\x80\xA6)"), std::string::npos);
}

TEST(DefaultDeck, SettingEditsChangeOnlyTheirLines) {
    std::string text(defaultDeckText());
    auto lines = linesOf(text);

    auto grid = linesOf(DeckFileText::setting(DeckLayout::grid(8, 4), text));
    auto expected = lines;
    expected[5] = "  layout: { columns: 8, rows: 4 },";
    EXPECT_EQ(grid, expected);

    auto haptics = linesOf(DeckFileText::setting(DeckHaptics::strong, text));
    expected = lines;
    expected.insert(expected.begin() + 5, "  haptics: \"strong\",");
    EXPECT_EQ(haptics, expected);
}

TEST(DefaultDeck, ShowingElsewhereEdits) {
    std::string text(defaultDeckText());
    const auto& shipped = bundledReadyMadeKeys();
    EXPECT_EQ(DeckFileText::showingElsewhere(true, text, shipped), text);

    auto hidden = linesOf(DeckFileText::showingElsewhere(false, text, shipped));
    auto expected = linesOf(text);
    expected.insert(expected.begin() + 5, "  showElsewhere: false,");
    EXPECT_EQ(hidden, expected);
}

TEST(DefaultDeck, StandardDeckIsTheParsedText) {
    DeckFile deck = standardDeck(bundledReadyMadeKeys());
    EXPECT_EQ(deck, DeckFile::parse(defaultDeckText(), bundledReadyMadeKeys()));
    EXPECT_TRUE(deck.showsElsewhere());
}

TEST(DefaultDeckDeathTest, StandardDeckStopsTheProgramWithoutItsReadyMadeKey) {
    EXPECT_DEATH(standardDeck(ReadyMadeKeys{}), "");
}

} // namespace
} // namespace quorvane
