/*
 * Lists the non-ASCII characters whose lower-casing or case folding yields an ASCII character, and
 * tells quickly whether a text holds some of them. The table is built once from ICU data; each
 * character gets a bit, the ASCII it reaches, and one byte of its UTF-8 to search by. loweringInto
 * and foldingInto give the set of characters that matter for a search text, and holdsAny looks for
 * such a set in the text to be scanned.
 */
#include "AgentStatus/CaseIntoAscii.h"

#include "AgentStatus/TextSearch.h"

#include <algorithm>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quorvane {

namespace {

void addAscii(UChar32 c, std::string& into) {
    if (c >= 0 && c < 0x80 && into.find(asciiLower(static_cast<char>(c))) == std::string::npos) {
        into.push_back(asciiLower(static_cast<char>(c)));
    }
}

void addAscii(const UChar* units, std::int32_t length, UErrorCode status, std::string& into) {
    for (std::int32_t i = 0; U_SUCCESS(status) && i < length; ++i) {
        addAscii(units[i], into);
    }
}

} // namespace

CaseIntoAscii::CaseIntoAscii() {
    UErrorCode status = U_ZERO_ERROR;
    // A character without case maps to itself. (The properties that name changes are defined
    // on decomposed forms, which leaves out "ǰ": hence the cased characters as well.)
    icu::UnicodeSet candidates(UNICODE_STRING_SIMPLE("[[:Cased:][:Changes_When_Casefolded:]"
                                                     "[:Changes_When_Lowercased:]]"),
                               status);
    for (std::int32_t range = 0; U_SUCCESS(status) && range < candidates.getRangeCount(); ++range) {
        // Starting at 0x80 leaves out ASCII itself.
        for (UChar32 c = std::max<UChar32>(candidates.getRangeStart(range), 0x80);
             c <= candidates.getRangeEnd(range); ++c) {
            UChar source[U16_MAX_LENGTH];
            std::int32_t length = 0;
            U16_APPEND_UNSAFE(source, length, c);
            UChar mapped[16];
            Character character;
            // Simple and full mappings are both collected, as they can differ. U+212A (Kelvin
            // sign) lowers and folds to "k", U+017F folds to "s" but lowers to itself, and U+01F0
            // gives "j" just in the full folding.
            addAscii(u_tolower(c), character.lowering);
            UErrorCode lowered = U_ZERO_ERROR;
            std::int32_t size = u_strToLower(mapped, 16, source, length, "", &lowered);
            addAscii(mapped, size, lowered, character.lowering);
            addAscii(u_foldCase(c, U_FOLD_CASE_DEFAULT), character.folding);
            UErrorCode folded = U_ZERO_ERROR;
            size = u_strFoldCase(mapped, 16, source, length, U_FOLD_CASE_DEFAULT, &folded);
            addAscii(mapped, size, folded, character.folding);
            if (character.lowering.empty() && character.folding.empty()) {
                continue;
            }
            char bytes[U8_MAX_LENGTH];
            std::int32_t encoded = 0;
            U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(bytes), encoded, c);
            character.utf8.assign(bytes, static_cast<std::size_t>(encoded));
            // The lead byte of a longer character names a block of 4096 that holds punctuation
            // and box drawing, which fill terminal screens; the next one names 64 of them.
            character.searchedBy = encoded > 2 ? 1 : 0;
            // From the 64th character on, bit 63 is shared, so the shift goes no further and a hit
            // on that bit may stand for any of those characters.
            character.bit = Set{1} << std::min<std::size_t>(characters_.size(), 63);
            characters_.push_back(std::move(character));
        }
    }
}

const CaseIntoAscii& CaseIntoAscii::table() {
    static const CaseIntoAscii table;
    return table;
}

// Both sides of the comparison are in lower case, so "K" and "k" in the text select the same
// characters.
CaseIntoAscii::Set CaseIntoAscii::reaching(std::string_view text,
                                           std::string Character::*mapping) const {
    Set set = 0;
    for (const Character& character : characters_) {
        const std::string& reached = character.*mapping;
        if (std::any_of(text.begin(), text.end(),
                        [&](char c) { return reached.find(asciiLower(c)) != std::string::npos; })) {
            set |= character.bit;
        }
    }
    return set;
}

CaseIntoAscii::Set CaseIntoAscii::loweringInto(std::string_view text) const {
    return reaching(text, &Character::lowering);
}

CaseIntoAscii::Set CaseIntoAscii::foldingInto(std::string_view text) const {
    return reaching(text, &Character::folding);
}

// The scan remembers which bytes were searched and what they turned up, so repeated calls on one
// text do little work. It must belong to that same text, since a byte marked as searched is not
// looked for again.
bool CaseIntoAscii::holdsAny(std::string_view text, Set wanted, Scan& scan) const {
    if (text.empty()) {
        return false;
    }
    // Each byte is searched for once, finding every character searched by it.
    for (const Character& character : characters_) {
        const auto searched = static_cast<unsigned char>(character.utf8[character.searchedBy]);
        if ((character.bit & wanted) == 0 || scan.searchedBytes.test(searched)) {
            continue;
        }
        scan.searchedBytes.set(searched);
        const char* at = text.data();
        const char* const end = text.data() + text.size();
        while ((at = static_cast<const char*>(std::memchr(at, searched, end - at))) != nullptr) {
            const auto offset = static_cast<std::size_t>(at - text.data());
            for (const Character& other : characters_) {
                // The byte may also occur in unrelated characters, so the full UTF-8 is compared
                // from its start. For E2 84 AA searched by 84 and met at offset 2, the comparison
                // begins at offset 1; the offset test keeps the subtraction from wrapping.
                if (static_cast<unsigned char>(other.utf8[other.searchedBy]) == searched &&
                    offset >= other.searchedBy &&
                    text.substr(offset - other.searchedBy).starts_with(other.utf8)) {
                    // Recorded even when not wanted now, because a later call with another set
                    // will skip this byte.
                    scan.found |= other.bit;
                }
            }
            ++at;
        }
    }
    return (scan.found & wanted) != 0;
}

} // namespace quorvane
