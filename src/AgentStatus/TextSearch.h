#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// A text to look for in others, byte for byte or with their ASCII letters lower-cased, with
// what its search needs made once: a byte of it that is rare on terminal screens, found with
// memchr, or else the skips of Horspool's search.
struct Needle {
    Needle() = default;
    // `text` has its ASCII letters lower-cased already when `asciiFolded`.
    Needle(std::string text, bool asciiFolded);

    std::string text;
    bool asciiFolded = false;
    // The rare byte's place, or notFound.
    std::size_t anchor;
    std::array<std::uint8_t, 256> skip{};
};

constexpr std::size_t notFound = std::string_view::npos;

// The character with A to Z lower-cased.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `text` holds the needle, from `from` on; notFound where it does not.
std::size_t find(std::string_view text, const Needle& needle, std::size_t from = 0);

} // namespace quorvane
