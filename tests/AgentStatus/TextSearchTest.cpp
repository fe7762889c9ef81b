// A needle's search finds what a plain search finds, from every place on, by either of its
// ways: the rare byte found with memchr, or Horspool's skips.
#include "AgentStatus/TextSearch.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = asciiLower(c);
    }
    return out;
}

TEST(TextSearch, FindsWhatAPlainSearchFinds) {
    // A needle of 301 bytes is longer than a single byte can count. In the last text, 400 'a's
    // stand before the 'b', so 100 near misses come before the match at 100. The later run of ten
    // 'A's and a 'B' is too short for a second one.
    const std::string longNeedle = std::string(300, 'a') + "b";
    const std::vector<std::string> texts{
        "",
        "esc to interrupt",
        "(1m) Esc To Interrupt (1m)",
        "\u2500\u2500\u2500 x\n\u2502 \u2500x \u2502\nESC TO interrupt",
        "a\r\nb\n\n(1m)",
        std::string(400, 'a') + "b" + std::string(10, 'A') + "B",
    };
    struct Case {
        std::string needle;
        bool asciiFolded;
    };
    const std::vector<Case> needles{
        {"", false},         {"esc to", false},   {"esc to", true},   {"(1m)", false},
        {"(1m)", true},      {"\u2500x", false},  {"\u2502", false},  {"\n\n", false},
        {"interrupt", true}, {longNeedle, false}, {longNeedle, true},
    };
    for (const auto& text : texts) {
        const std::string plain = lowered(text);
        for (const auto& c : needles) {
            const Needle needle(c.needle, c.asciiFolded);
            // Lowering changes bytes in place, so an offset in the lowered copy is the same offset
            // in `text`. Only the plain search gets the copy: the needle's own search must do the
            // folding itself.
            const std::string_view searched = c.asciiFolded ? std::string_view(plain) : text;
            // At size() the empty needle is still found, and one place further nothing may be.
            for (std::size_t from = 0; from <= text.size() + 1; ++from) {
                const std::size_t expected =
                    from > text.size() ? notFound : searched.find(c.needle, from);
                ASSERT_EQ(find(text, needle, from), expected)
                    << "needle \"" << c.needle << "\" folded " << c.asciiFolded << " in \"" << text
                    << "\" from " << from;
            }
        }
    }
}

} // namespace
} // namespace quorvane
