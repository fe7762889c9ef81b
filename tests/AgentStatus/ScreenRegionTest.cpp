/*
 * Checks that a region name parses into a kind with an optional count, and that the region then
 * cuts the right piece out of the screen, title or progress text. The text helper chains both
 * steps, so the cutting tests name regions as a rule would. The marker and box tests also pin what
 * a region falls back to when its anchor is absent: some give the whole screen, others nothing.
 */
#include "AgentStatus/ScreenRegion.h"

#include <gtest/gtest.h>
#include <optional>

namespace quorvane {
namespace {

using Kind = ScreenRegion::Kind;

TEST(ScreenRegion, ParsesNames) {
    // Blanks around a name are dropped, but not those inside the parentheses, and case counts. The
    // counts follow two grammars: bottom_lines takes zero, a plus sign and anything up to
    // INT64_MAX, while top_non_empty_lines takes 1 to 65535 with no sign or leading zero.
    const std::vector<std::pair<std::string, std::optional<ScreenRegion>>> cases{
        {"whole_recent", ScreenRegion{Kind::wholeRecent}},
        {"  whole_recent \t", ScreenRegion{Kind::wholeRecent}},
        {"WHOLE_RECENT", std::nullopt},
        {"osc_title", ScreenRegion{Kind::oscTitle}},
        {"after_last_horizontal_rule", ScreenRegion{Kind::afterLastHorizontalRule}},
        {"last_non_empty_above_prompt_box", ScreenRegion{Kind::lastNonEmptyAbovePromptBox}},
        {"bottom_lines(0)", ScreenRegion{Kind::bottomLines, 0}},
        {"bottom_lines(+3)", ScreenRegion{Kind::bottomLines, 3}},
        {"bottom_lines(9223372036854775807)", ScreenRegion{Kind::bottomLines, INT64_MAX}},
        {"bottom_lines(9223372036854775808)", std::nullopt},
        {"bottom_lines(-1)", std::nullopt},
        {"bottom_lines()", std::nullopt},
        {"bottom_lines(3x)", std::nullopt},
        {"bottom_lines( 3)", std::nullopt},
        {"bottom_lines(+-0)", std::nullopt},
        {"bottom_lines 3", std::nullopt},
        {"bottom_non_empty_lines(12)", ScreenRegion{Kind::bottomNonEmptyLines, 12}},
        {"top_non_empty_lines(1)", ScreenRegion{Kind::topNonEmptyLines, 1}},
        {"top_non_empty_lines(65535)", ScreenRegion{Kind::topNonEmptyLines, 65535}},
        {"top_non_empty_lines(65536)", std::nullopt},
        {"top_non_empty_lines(0)", std::nullopt},
        {"top_non_empty_lines(03)", std::nullopt},
        {"top_non_empty_lines(+3)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(parseRegion(name), expected) << name;
    }
}

// The name must be one that parseRegion accepts, because its optional is dereferenced without a
// check.
std::string text(const std::string& regionName, const std::string& screen,
                 const std::string& title = "", const std::string& progress = "") {
    return std::string(regionText(*parseRegion(regionName), RegionInput{screen, title, progress}));
}

TEST(ScreenRegion, CountedRegions) {
    // Four lines: a, an empty one, b and c. The final line feed ends c and opens no fifth line, so
    // a count of 4 already gives the whole screen, and line endings are kept as they were.
    const std::string screen = "a\n\nb\r\nc\n";
    EXPECT_EQ(text("bottom_lines(2)", screen), "b\r\nc\n");
    EXPECT_EQ(text("bottom_lines(4)", screen), screen);
    EXPECT_EQ(text("bottom_lines(9)", screen), screen);
    EXPECT_EQ(text("bottom_lines(0)", screen), "");
    // Counting up from the end, b and a are the two non-empty lines. The blank-only line between
    // them and the empty one below are not counted but stay in the result.
    EXPECT_EQ(text("bottom_non_empty_lines(2)", "x\na\n  \nb\n\n"), "a\n  \nb\n\n");
    // With fewer non-empty lines than asked for, the region starts at the first of them, so the
    // leading empty line is left out.
    EXPECT_EQ(text("bottom_non_empty_lines(5)", "\na\nb\n"), "a\nb\n");
    EXPECT_EQ(text("bottom_non_empty_lines(0)", "a\n"), "");
    // The mirror case: blank lines above the first counted line stay, and the cut falls right
    // after the second one, b.
    EXPECT_EQ(text("top_non_empty_lines(2)", "\na\n \nb\nc\n"), "\na\n \nb\n");
    EXPECT_EQ(text("top_non_empty_lines(5)", "a\nb"), "a\nb");
    EXPECT_EQ(text("top_non_empty_lines(1)", " \n\n"), "");
}

TEST(ScreenRegion, TitleProgressAndTheEmptyScreen) {
    EXPECT_EQ(text("osc_title", "screen", "title", "progress"), "title");
    EXPECT_EQ(text("osc_progress", "screen", "title", "progress"), "progress");
    // Several of these give the whole screen when their anchor is absent and others give nothing;
    // on an empty screen both must come out empty.
    for (std::string name :
         {"bottom_lines(3)", "bottom_non_empty_lines(3)", "top_non_empty_lines(3)", "whole_recent",
          "after_last_prompt_marker", "before_current_prompt_marker", "current_prompt_block_marker",
          "prompt_box_body", "above_prompt_box", "after_last_horizontal_rule"}) {
        EXPECT_EQ(text(name, ""), "") << name;
    }
}

TEST(ScreenRegion, PromptMarkerRegions) {
    // The current marker: the last one, with no glyph-led line after it.
    const std::string answered = "› first\n• reply\nout\n› second\n  hint\n";
    EXPECT_EQ(text("after_last_prompt_marker", answered), "  hint\n");
    EXPECT_EQ(text("before_current_prompt_marker", answered), "› first\n• reply\nout\n");
    EXPECT_EQ(text("whole_recent_without_current_prompt_marker", answered), "");
    EXPECT_EQ(text("current_prompt_block_marker", answered), "• reply");
    EXPECT_EQ(text("after_current_prompt_block_marker", answered),
              "• reply\nout\n› second\n  hint\n");
    // A bare marker that ends the text without a line feed still counts, and nothing follows it.
    EXPECT_EQ(text("after_last_prompt_marker", "a\n›"), "");

    // The ✓ line after the marker means there is no current marker: the two regions that cut at it
    // fall back to the whole screen and the block regions to nothing. The region after the last
    // marker does not need a current one and still cuts.
    const std::string glyphAfter = "› ask\n✓ done\n";
    EXPECT_EQ(text("after_last_prompt_marker", glyphAfter), "✓ done\n");
    EXPECT_EQ(text("before_current_prompt_marker", glyphAfter), glyphAfter);
    EXPECT_EQ(text("whole_recent_without_current_prompt_marker", glyphAfter), glyphAfter);
    EXPECT_EQ(text("current_prompt_block_marker", glyphAfter), "");
    EXPECT_EQ(text("after_current_prompt_block_marker", glyphAfter), "");

    // Not markers: indented, or followed by a letter. An indented glyph leads nothing.
    const std::string notMarkers = "• a\n ›x\n›x\n";
    EXPECT_EQ(text("after_last_prompt_marker", notMarkers), notMarkers);
    // The search upwards from the marker passes over the indented "• b" and stops at "■ a".
    EXPECT_EQ(text("current_prompt_block_marker", "■ a\n  • b\n›\n"), "■ a");
    EXPECT_EQ(text("current_prompt_block_marker", "✗ a\n›\n"), "✗ a");
}

TEST(ScreenRegion, RuleAndBoxRegions) {
    // A box needs two rules. With one, its body is empty and everything counts as above it, while
    // the region after the last rule still cuts there.
    const std::string one = "top\n────\nbelow\n";
    EXPECT_EQ(text("prompt_box_body", one), "");
    EXPECT_EQ(text("above_prompt_box", one), one);
    EXPECT_EQ(text("after_last_horizontal_rule", one), "below\n");

    // The box lies between the last two of the three rules, so the first one belongs to the text
    // above. A rule may be indented, carry a title after a space or end in blanks.
    const std::string three = "a\n───\nbetween\n  ─── title\n> typed\n───  \nfoot\n";
    EXPECT_EQ(text("prompt_box_body", three), "> typed\n");
    EXPECT_EQ(text("above_prompt_box", three), "a\n───\nbetween\n");
    EXPECT_EQ(text("last_non_empty_above_prompt_box", three), "between");
    EXPECT_EQ(text("after_last_horizontal_rule", three), "foot\n");
    EXPECT_EQ(text("prompt_box_body", "──\n──\n"), "");
    EXPECT_EQ(text("after_last_horizontal_rule", "x\n───"), "");

    // Two rule characters followed by a word make no rule; five do, and two alone do.
    EXPECT_EQ(text("after_last_horizontal_rule", "── word\nx\n"), "── word\nx\n");
    EXPECT_EQ(text("after_last_horizontal_rule", "─────word\nx\n"), "x\n");
    EXPECT_EQ(text("after_last_horizontal_rule", "──\nx\n"), "x\n");
    // With no box the whole screen is above it, and the blank-only last line is passed over.
    EXPECT_EQ(text("last_non_empty_above_prompt_box", "a\n  \n"), "a");
}

} // namespace
} // namespace quorvane
