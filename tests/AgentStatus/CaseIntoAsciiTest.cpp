#include "AgentStatus/CaseIntoAscii.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quorvane {
namespace {

std::string utf8(UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(bytes), length, c);
    return std::string(bytes, static_cast<std::size_t>(length));
}

// Whether a lower-case mapping or a case folding of the character, simple or full, holds an
// ASCII character.
bool mapsIntoAscii(UChar32 c) {
    if (u_tolower(c) < 0x80 || u_foldCase(c, U_FOLD_CASE_DEFAULT) < 0x80) {
        return true;
    }
    UChar source[U16_MAX_LENGTH];
    std::int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, c);
    UChar lowered[16], folded[16];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t lowerLength = u_strToLower(lowered, 16, source, length, "", &status);
    const std::int32_t foldLength =
        u_strFoldCase(folded, 16, source, length, U_FOLD_CASE_DEFAULT, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    auto holdsAscii = [](const UChar* units, std::int32_t size) {
        return std::any_of(units, units + size, [](UChar unit) { return unit < 0x80; });
    };
    return holdsAscii(lowered, lowerLength) || holdsAscii(folded, foldLength);
}

// Every character of Unicode, not only those that the table reads from ICU's case properties.
TEST(CaseIntoAscii, KnowsEveryCharacterThatMapsIntoAscii) {
    const CaseIntoAscii& table = CaseIntoAscii::table();
    std::string ascii;
    for (char c = ' '; c < 0x7F; ++c) {
        ascii.push_back(c);
    }
    const CaseIntoAscii::Set all = table.foldingInto(ascii) | table.loweringInto(ascii);
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c) || !mapsIntoAscii(c)) {
            continue;
        }
        CaseIntoAscii::Scan scan;
        EXPECT_TRUE(table.holdsAny("\u2500\u2500" + utf8(c) + "\u2500", all, scan))
            << std::hex << c;
    }
}

TEST(CaseIntoAscii, NamesTheCharactersThatMapIntoTheLettersOfAText) {
    const CaseIntoAscii& table = CaseIntoAscii::table();
    struct Case {
        std::string text;
        CaseIntoAscii::Set wanted;
        bool expected;
    };
    const std::vector<Case> cases{
        {"\u212A", table.foldingInto("K"), true},
        {"\u212A", table.loweringInto("k"), true},
        {"\u212A", table.foldingInto("esc"), false},
        {"a\u00DF", table.foldingInto("ss"), true},
        // Lower-casing leaves the sharp s, the long s and the ligatures as they are.
        {"\u00DF\u017F\uFB01", table.loweringInto("sfi"), false},
        {"\u01F0", table.foldingInto("j"), true},
        {"\u0130", table.loweringInto("i"), true},
        {"\u2500\u2502 \u00E9 \u2022", table.foldingInto("abcdefghijklmnopqrstuvwxyz"), false},
    };
    for (const auto& c : cases) {
        CaseIntoAscii::Scan scan;
        EXPECT_EQ(table.holdsAny(c.text, c.wanted, scan), c.expected) << c.text;
    }
    // A scan carries over to the next search of the same text.
    CaseIntoAscii::Scan scan;
    EXPECT_FALSE(table.holdsAny("xyz", table.foldingInto("k"), scan));
    EXPECT_FALSE(table.holdsAny("xyz", table.foldingInto("ks"), scan));
}

} // namespace
} // namespace quorvane
