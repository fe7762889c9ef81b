/*
 * Checks the UTF-8 and Unicode helpers on short strings whose bytes are spelled out as hex
 * escapes: repair and validation first, then grapheme clusters, canonical equivalence, character
 * properties, case and trimming. Each test stands alone and shares no state with the others.
 */
#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <gtest/gtest.h>

using namespace quorvane::text;

TEST(Utf8, RepairReplacesEachMaximalBadSubpart) {
    // E2 82 is the start of a valid three-byte sequence, so it is replaced as one unit. C0 can
    // never start a sequence, and ED may not be followed by A0, so there each byte gets its own
    // U+FFFD. The split literals stop a hex escape from swallowing the "b" after it.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},             // truncated sequence: one replacement
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong: two
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(repairUtf8(c.in), c.out) << c.in;
        EXPECT_TRUE(isValidUtf8(repairUtf8(c.in)));
    }
    // Round trip through code points of one, two and four bytes.
    EXPECT_EQ(fromCodePoints(toCodePoints("h\xC3\xA9\xF0\x9F\x98\x80")),
              "h\xC3\xA9\xF0\x9F\x98\x80");
}

// The expected number is the byte offset where the bad sequence starts, not where the fault shows:
// "ok" followed by a cut-off E2 82 gives 2, not the length 4.
TEST(Utf8, FirstInvalidByteIsFoundPastRunsOfAscii) {
    struct Case {
        std::string in;
        std::size_t bad;
    } cases[] = {
        {"", std::string::npos},
        {"plain ascii text, longer than eight bytes", std::string::npos},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", std::string::npos},
        {"twelve bytes\xFF", 12},       // after whole eight-byte runs
        {"ab\xC0\xAF", 2},              // overlong
        {"abcdefghij\xED\xA0\x80", 10}, // surrogate
        {"\xF4\x90\x80\x80", 0},        // above U+10FFFF
        {"ok\xE2\x82", 2},              // truncated at the end
        {"\xC3\xA9\xC3(", 2},           // missing continuation byte
        {"\x80", 0},                    // lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstInvalidUtf8(c.in), c.bad) << c.in;
        // Both functions must agree: a text is valid exactly when no bad offset is found.
        EXPECT_EQ(isValidUtf8(c.in), c.bad == std::string::npos) << c.in;
    }
}

TEST(Unicode, GraphemesCountUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("abc"), 3u);
    EXPECT_EQ(graphemeCount("\r\n"), 1u);
    EXPECT_EQ(graphemeCount("e\xCC\x81x"), 2u);                       // e + combining acute, x
    EXPECT_EQ(graphemeCount("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1u); // thumbs up + skin tone
    EXPECT_EQ(graphemeCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u); // flag
    // Splitting does not normalise: the second part keeps "e" and its accent as separate code
    // points, three bytes in all.
    auto parts = graphemes("ae\xCC\x81");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "e\xCC\x81");
}

TEST(Unicode, CanonicalEquivalence) {
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\xC3\xA9"));
    EXPECT_EQ(nfc("cafe\xCC\x81"), "caf\xC3\xA9");
    // The order must agree with canonicallyEqual, so these two spellings of 5 and 6 bytes compare
    // as 0.
    EXPECT_EQ(canonicalCompare("caf\xC3\xA9", "cafe\xCC\x81"), 0);
    EXPECT_LT(canonicalCompare("a", "b"), 0);
}

TEST(Unicode, PropertiesCaseAndTrimming) {
    EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
    EXPECT_TRUE(isWhiteSpace(U'\n'));
    EXPECT_FALSE(isWhiteSpace(U'x'));
    EXPECT_TRUE(isAlphabetic(U'\u00E9'));
    EXPECT_FALSE(isAlphabetic(U'1'));
    // U+00BD is the fraction one half: numeric, though not a decimal digit.
    EXPECT_TRUE(isNumeric(U'\u00BD'));
    EXPECT_FALSE(isNumeric(U'a'));
    EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    // The sharp s becomes two letters, so uppercasing cannot map one code point to one code point.
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    // The bytes E2 80 83 are an em space, which is trimmed like the ASCII ones; the space between
    // x and y stays.
    EXPECT_EQ(trimmed(" \t\n x y \xE2\x80\x83\r\n"), "x y");
    EXPECT_EQ(trimmed(" \n "), "");
}
