#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The few characters from outside ASCII whose lower-case mapping or case folding holds ASCII
// characters (the Kelvin sign, "ß", "ſ", "ﬁ", ...), read from ICU's data once. A search of
// ASCII text with only ASCII letters folded misses what they match, and only where the text
// holds one of those that reach the needle's letters.
class CaseIntoAscii {
public:
    // Some of those characters, one bit each (the 64th and any beyond share the last bit).
    using Set = std::uint64_t;

    // What earlier searches of one text found, kept by the caller for later ones.
    struct Scan {
        std::bitset<256> searchedBytes;
        Set found = 0;
    };

    static const CaseIntoAscii& table();

    // Those whose lower-case mapping (simple or full) holds a character of `text`, in either
    // case; the ones that lower-casing for matching can turn into it.
    Set loweringInto(std::string_view text) const;
    // Those whose case folding (simple or full) holds a character of `text`, in either case.
    Set foldingInto(std::string_view text) const;

    // Whether `text` holds one of `wanted`.
    bool holdsAny(std::string_view text, Set wanted, Scan& scan) const;

private:
    struct Character {
        std::string utf8;
        // Which of its bytes it is searched by.
        std::size_t searchedBy;
        // The ASCII characters of its mappings.
        std::string lowering;
        std::string folding;
        Set bit;
    };

    CaseIntoAscii();
    Set reaching(std::string_view text, std::string Character::*mapping) const;

    std::vector<Character> characters_;
};

} // namespace quorvane
