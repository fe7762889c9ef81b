/*
 * Splits UTF-8 text into extended grapheme clusters in one forward pass and counts them. Each
 * scalar is mapped to a break class, arithmetically for ASCII and Hangul syllables and by a range
 * table otherwise. The counting loop then decides from the previous class and a few running flags
 * whether the scalar opens a new cluster. The pass can stop early, which lets a length check on a
 * long text end soon after its limit.
 */
#include "HookLine/GraphemeBreak.h"

#include "HookLine/Utf8Scalars.h"

#include <algorithm>

namespace quorvane {

namespace {

using Class = GraphemeBreak::Class;

bool isControlLike(Class k) {
    return k == Class::control || k == Class::cr || k == Class::lf;
}

bool isExtend(Class k) {
    return k == Class::extend || k == Class::combining || k == Class::virama;
}

} // namespace

GraphemeBreak::Class GraphemeBreak::classOf(char32_t c) {
    if (c < 0x80) {
        if (c == '\r') {
            return Class::cr;
        }
        if (c == '\n') {
            return Class::lf;
        }
        return c < 0x20 || c == 0x7F ? Class::control : Class::other;
    }
    // Hangul syllables come in blocks of 28, each led by the one without a final consonant: U+AC00
    // gives remainder 0 and is lv, U+AC01 gives 1 and is lvt.
    if (c >= 0xAC00 && c <= 0xD7A3) {
        return (c - 0xAC00) % 28 == 0 ? Class::lv : Class::lvt;
    }
    const Range* end = ranges + rangeCount;
    const Range* after =
        std::upper_bound(ranges, end, c, [](char32_t v, const Range& r) { return v < r.start; });
    // A range has no end of its own and runs up to the next start, so the table must be sorted by
    // start.
    return after == ranges ? Class::other : (after - 1)->kind;
}

std::size_t GraphemeBreak::countUpTo(std::string_view text, std::size_t stop) {
    std::size_t clusters = 0;
    std::size_t index = 0;
    Class previous = Class::other;
    bool pictographicRun = false;    // the text so far ends in Extended_Pictographic Extend*
    bool joinedPictographic = false; // ... and then one ZWJ
    std::size_t regionalRun = 0;     // regional indicators at the end of the text so far
    // The text so far ends in a linking consonant and combining marks or ZWJs (1), with a
    // virama among them (2).
    int conjunct = 0;
    while (index < text.size()) {
        Class k = classOf(Utf8Scalars::next(text, index));
        bool boundary = true;
        if (clusters == 0) {
            boundary = true;
        } else if (previous == Class::cr && k == Class::lf) {
            boundary = false;
        } else if (isControlLike(previous) || isControlLike(k)) {
            // Tested before the extending classes, so that a combining mark after a line feed
            // opens its own cluster.
            boundary = true;
        } else if (previous == Class::l &&
                   (k == Class::l || k == Class::v || k == Class::lv || k == Class::lvt)) {
            boundary = false;
        } else if ((previous == Class::lv || previous == Class::v) &&
                   (k == Class::v || k == Class::t)) {
            boundary = false;
        } else if ((previous == Class::lvt || previous == Class::t) && k == Class::t) {
            boundary = false;
        } else if (isExtend(k) || k == Class::zwj || k == Class::spacingMark ||
                   previous == Class::prepend) {
            boundary = false;
        } else if (k == Class::consonant && conjunct == 2) {
            boundary = false;
        } else if (k == Class::pictographic && joinedPictographic) {
            boundary = false;
        } else if (k == Class::regional && regionalRun % 2 == 1) {
            // Flags pair up: of four indicators the second sees a run of 1 and joins, the third
            // sees 2 and opens, the fourth sees 3 and joins, giving two clusters.
            boundary = false;
        }
        if (boundary && ++clusters >= stop) {
            return clusters;
        }
        // Set before pictographicRun is overwritten, since it needs the run as it stood before
        // this scalar.
        joinedPictographic = k == Class::zwj && pictographicRun;
        pictographicRun = k == Class::pictographic || (isExtend(k) && pictographicRun);
        if (k == Class::consonant) {
            conjunct = 1;
        } else if (conjunct > 0 && k == Class::virama) {
            conjunct = 2;
        } else if (conjunct == 0 || (k != Class::combining && k != Class::zwj)) {
            conjunct = 0;
        }
        regionalRun = k == Class::regional ? regionalRun + 1 : 0;
        previous = k;
    }
    return clusters;
}

std::size_t GraphemeBreak::count(std::string_view text) {
    return countUpTo(text, static_cast<std::size_t>(-1));
}

bool GraphemeBreak::longerThan(std::string_view text, std::size_t limit) {
    // A cluster takes at least one byte, so this needs no decoding; it also keeps limit + 1 from
    // wrapping.
    if (text.size() <= limit) {
        return false;
    }
    return countUpTo(text, limit + 1) > limit;
}

} // namespace quorvane
