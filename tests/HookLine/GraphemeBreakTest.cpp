/*
 * Holds GraphemeBreak against ICU: first the class of every code point, then the character counts
 * of random texts, and last the limit check of longerThan. icuClass() derives the expected class
 * from ICU's properties, and appendUtf8() builds the texts from code points.
 */
#include "HookLine/GraphemeBreak.h"

#include "Text/Unicode.h"

#include <gtest/gtest.h>
#include <random>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace quorvane {
namespace {

using Class = GraphemeBreak::Class;

// In these scripts a virama can join two consonants into one character. Consonants and viramas of
// other scripts keep the class that their general break property gives.
bool conjunctScript(UChar32 c) {
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &error);
    return script == USCRIPT_GUJARATI || script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM ||
           script == USCRIPT_ORIYA || script == USCRIPT_BENGALI || script == USCRIPT_DEVANAGARI;
}

// The first match wins, so the order counts. U+094D is a virama, but also an extending mark with a
// nonzero combining class; tested later, it would come out as combining.
Class icuClass(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) {
        return Class::pictographic;
    }
    int category = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
    if (conjunctScript(c) && category == U_INSC_CONSONANT) {
        return Class::consonant;
    }
    if (conjunctScript(c) && category == U_INSC_VIRAMA) {
        return Class::virama;
    }
    int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    // Splits the extending marks in two: U+0301 has combining class 230 and is combining, while
    // U+FE0F has class 0 and stays extend.
    if (gcb == U_GCB_EXTEND && u_getCombiningClass(c) != 0) {
        return Class::combining;
    }
    switch (gcb) {
    case U_GCB_CR:
        return Class::cr;
    case U_GCB_LF:
        return Class::lf;
    case U_GCB_CONTROL:
        return Class::control;
    case U_GCB_EXTEND:
        return Class::extend;
    case U_GCB_ZWJ:
        return Class::zwj;
    case U_GCB_REGIONAL_INDICATOR:
        return Class::regional;
    case U_GCB_PREPEND:
        return Class::prepend;
    case U_GCB_SPACING_MARK:
        return Class::spacingMark;
    case U_GCB_L:
        return Class::l;
    case U_GCB_V:
        return Class::v;
    case U_GCB_T:
        return Class::t;
    case U_GCB_LV:
        return Class::lv;
    case U_GCB_LVT:
        return Class::lvt;
    default:
        return Class::other;
    }
}

TEST(GraphemeBreak, EveryCodePointHasItsIcuClass) {
    // The range includes the surrogates, which can't occur in valid UTF-8 but still need a class.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(GraphemeBreak::classOf(static_cast<char32_t>(c)), icuClass(c))
            << "U+" << std::hex << c;
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+0301 gives CC 81: 0x301 >> 6 is 0x0C, and the low six bits are 1.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F469 gives F0 9F 91 A9, six bits in each byte after the first.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Random texts over scalars of every class agree with ICU's segmentation.
TEST(GraphemeBreak, CountsAsIcuDoesOnMixedTexts) {
    // Holds partners for the joining rules, among them CR and LF, two regional indicators, Hangul
    // parts, a consonant with its virama, and pictographs with the joiner U+200D.
    const char32_t alphabet[] = {
        'a',    '\r',   '\n',    0x01,   0x0301, 0x200D, 0x1F1E6, 0x1F1FA, 0x0600,
        0x0903, 0x1100, 0x1161,  0x11A8, 0xAC00, 0xAC01, 0x1F469, 0x1F3FB, 0xFE0F,
        0x2764, 0x0E33, 0x1F600, 0x093F, 0x0915, 0x094D, 0xE0061, 0x1F3F4, 0x00A9,
    };
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Both bounds are inclusive, hence the - 1; a length of 0 below also tests the empty text.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            appendUtf8(text, alphabet[pick(random)]);
        }
        ASSERT_EQ(GraphemeBreak::count(text), text::graphemeCount(text)) << text;
    }
}

TEST(GraphemeBreak, LongerThanCountsCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 2000; ++i) {
        accented += "e\xCC\x81"; // e and a combining acute accent: one character
    }
    // 2000 characters in 6000 bytes: exactly at the limit is not longer, and one more character
    // is.
    EXPECT_FALSE(GraphemeBreak::longerThan(accented, 2000));
    EXPECT_TRUE(GraphemeBreak::longerThan(accented + "x", 2000));
    EXPECT_FALSE(GraphemeBreak::longerThan(std::string(2000, 'a'), 2000));
    EXPECT_TRUE(GraphemeBreak::longerThan(std::string(2001, 'a'), 2000));
    EXPECT_EQ(GraphemeBreak::count("\r\n\xFF"), 2u); // CR LF is one; an invalid byte is one
}

} // namespace
} // namespace quorvane
