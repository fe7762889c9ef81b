/*
 * Converts bytes to base64 text and back in two alphabets. The four public functions are thin
 * wrappers around one encoder and one decoder, which take the alphabet as an argument. The decoder
 * knows nothing of padding, so the standard reader strips it first.
 */
#include "DeckModel/Base64Url.h"

namespace quorvane {

namespace {

constexpr char standardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> bytes, const char* alphabet, bool pad) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters, exact
    // with padding and two too many without.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes count as zero. The single byte 0x4D gives the indexes 19 and 16,
        // so "TQ", or "TQ==" with padding.
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2) {
            n |= bytes[i + 1] << 8;
        }
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) {
            out += alphabet[(n >> 6) & 63];
        }
        if (pad) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

int sextet(char c, const char* alphabet) {
    // Stops at 64, so the array's closing zero never matches a zero character in the text.
    for (int i = 0; i < 64; ++i) {
        if (alphabet[i] == c) {
            return i;
        }
    }
    return -1;
}

// Decodes unpadded text; refuses a length of 1 mod 4 and non-zero unused bits.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, const char* alphabet) {
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = sextet(c, alphabet);
        if (v < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // The bits left over must be zero, so that each byte sequence has one text. "TQ" leaves four
    // zero bits and gives 0x4D; "TR" leaves 0001 and is refused.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

} // namespace

std::string base64UrlEncode(std::span<const std::uint8_t> bytes) {
    return encode(bytes, urlAlphabet, false);
}

std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
    return decode(text, urlAlphabet);
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    return encode(bytes, standardAlphabet, true);
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // Takes off at most two "="; a third stays in the text and is refused by decode, as it is in
    // neither alphabet.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    return decode(text.substr(0, text.size() - padding), standardAlphabet);
}

} // namespace quorvane
