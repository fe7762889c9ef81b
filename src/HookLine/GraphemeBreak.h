#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

// Counts user-perceived characters (extended grapheme clusters) without ICU, so that the hook
// helper starts fast. The class table is generated from ICU by scripts/grapheme-break-table.
class GraphemeBreak {
public:
    enum class Class : unsigned char {
        other,
        cr,
        lf,
        control,
        extend, // Extend of canonical combining class 0
        zwj,
        regional,
        prepend,
        spacingMark,
        l,
        v,
        t,
        lv,
        lvt,
        pictographic, // Extended_Pictographic (its break class is Other)
        // ICU's Indic conjuncts: a linking consonant, a virama and a combining mark within
        // Devanagari, Bengali, Gujarati, Oriya, Telugu and Malayalam conjuncts.
        consonant, // Other
        virama,    // Extend
        combining, // Extend of a combining class other than 0
    };

    static Class classOf(char32_t c);

    // The number of characters of UTF-8 text; an invalid byte counts as one U+FFFD.
    static std::size_t count(std::string_view text);

    // Whether the text has more than `limit` characters; stops counting past the limit.
    static bool longerThan(std::string_view text, std::size_t limit);

private:
    struct Range {
        char32_t start;
        Class kind;
    };
    static const Range ranges[];
    static const std::size_t rangeCount;

    static std::size_t countUpTo(std::string_view text, std::size_t stop);
};

} // namespace quorvane
