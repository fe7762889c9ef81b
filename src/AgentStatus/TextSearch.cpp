#include "AgentStatus/TextSearch.h"

#include <cstring>

namespace quorvane {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How often a byte appears on terminal screens, roughly: the space, letters and the bytes of
// box drawing ("─" and "│": E2 94 80 and E2 94 82) fill them; punctuation is rare.
int commonness(unsigned char byte) {
    if (byte == ' ' || byte == 0xE2 || byte == 0x94 || byte == 0x80 || byte == 0x82) {
        return 4;
    }
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
        return 3;
    }
    if (byte >= 0x80 || (byte >= '0' && byte <= '9')) {
        return 2;
    }
    return 1;
}

bool equalAt(std::string_view text, std::size_t at, const Needle& needle) {
    if (!needle.asciiFolded) {
        return std::memcmp(text.data() + at, needle.text.data(), needle.text.size()) == 0;
    }
    for (std::size_t k = 0; k < needle.text.size(); ++k) {
        if (asciiLower(text[at + k]) != needle.text[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

Needle::Needle(std::string lowered, bool folded)
    : text(std::move(lowered)), asciiFolded(folded), anchor(notFound) {
    const std::size_t n = text.size();
    int best = 3;
    for (std::size_t i = 0; i < n; ++i) {
        const int score = commonness(static_cast<unsigned char>(text[i]));
        // A letter has two forms where case is folded.
        if (score < best && !(asciiFolded && isAsciiLetter(text[i]))) {
            best = score;
            anchor = i;
        }
    }
    // A skip is at most 255, which only shortens the skips of long needles.
    skip.fill(static_cast<std::uint8_t>(n < 255 ? n : 255));
    for (std::size_t i = n > 256 ? n - 256 : 0; i + 1 < n; ++i) {
        skip[static_cast<unsigned char>(text[i])] = static_cast<std::uint8_t>(n - 1 - i);
    }
}

std::size_t find(std::string_view text, const Needle& needle, std::size_t from) {
    const std::size_t n = needle.text.size();
    if (from > text.size() || n > text.size() - from) {
        return notFound;
    }
    if (n == 0) {
        return from;
    }
    if (needle.anchor != notFound) {
        const char rare = needle.text[needle.anchor];
        const char* at = text.data() + from + needle.anchor;
        const char* const last = text.data() + text.size() - (n - needle.anchor);
        while (at <= last) {
            at = static_cast<const char*>(
                std::memchr(at, rare, static_cast<std::size_t>(last - at) + 1));
            if (at == nullptr) {
                return notFound;
            }
            const auto start = static_cast<std::size_t>(at - text.data()) - needle.anchor;
            if (equalAt(text, start, needle)) {
                return start;
            }
            ++at;
        }
        return notFound;
    }
    // Horspool's search: the skips make a screen's worth of text cheap to search.
    const char lastByte = needle.text[n - 1];
    for (std::size_t at = from; at + n <= text.size();) {
        const char c = needle.asciiFolded ? asciiLower(text[at + n - 1]) : text[at + n - 1];
        if (c == lastByte && equalAt(text, at, needle)) {
            return at;
        }
        at += needle.skip[static_cast<unsigned char>(c)];
    }
    return notFound;
}

} // namespace quorvane
