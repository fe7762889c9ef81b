#include "AgentStatus/RegionText.h"

#include "Text/Unicode.h"

#include <array>
#include <cstring>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace quorvane {

namespace {

// The two scalars whose full lower-case mapping is not their simple one: capital I with dot
// above (which gains a combining dot) and capital sigma (final form by context).
bool needsFullMapping(UChar32 c) {
    return c == 0x0130 || c == 0x03A3;
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a lower-cased text can hold the needle only where the original text holds it: no
// character of the needle has case, and none is the combining dot that capital I with dot
// above lower-cases into.
bool isCaseless(std::string_view needle) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(needle.data());
    const auto length = static_cast<std::int32_t>(needle.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        if (c == 0x0307 || c == 0xFFFD || u_hasBinaryProperty(c, UCHAR_CASED)) {
            return false;
        }
    }
    return true;
}

// Searched by its last byte, which stays fast on screens full of box drawing, whose characters
// share the Kelvin sign's lead byte.
bool holds(std::string_view text, std::string_view needle) {
    const char last = needle.back();
    std::size_t from = needle.size() - 1;
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, last, text.size() - from);
        if (found == nullptr) {
            return false;
        }
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (text.substr(at + 1 - needle.size(), needle.size()) == needle) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

// Horspool's search with ASCII letters folded: the skips make a screen's worth of text cheap to
// search for each needle.
bool containsAsciiFolded(std::string_view text, std::string_view needle) {
    const std::size_t n = needle.size();
    if (n == 0) {
        return true;
    }
    if (text.size() < n) {
        return false;
    }
    std::array<std::size_t, 256> skip;
    skip.fill(n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        skip[static_cast<unsigned char>(needle[i])] = n - 1 - i;
    }
    const char last = needle[n - 1];
    for (std::size_t at = 0; at + n <= text.size();) {
        const char c = asciiLower(text[at + n - 1]);
        if (c == last) {
            std::size_t k = 0;
            while (k + 1 < n && asciiLower(text[at + k]) == needle[k]) {
                ++k;
            }
            if (k + 1 == n) {
                return true;
            }
        }
        at += skip[static_cast<unsigned char>(c)];
    }
    return false;
}

} // namespace

std::string lowercasedForMatching(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        std::uint8_t byte = bytes[i];
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                     : static_cast<char>(byte));
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        if (needsFullMapping(c)) {
            return text::lowercased(text);
        }
        UChar32 lower = u_tolower(c);
        char buffer[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buffer), size, lower);
        out.append(buffer, static_cast<std::size_t>(size));
    }
    return out;
}

const std::string& RegionText::lower() {
    if (!lower_) {
        lower_ = lowercasedForMatching(text_);
    }
    return *lower_;
}

bool RegionText::containsLowered(std::string_view needle) {
    if (lower_) {
        return lower_->find(needle) != std::string::npos;
    }
    if (isAscii(needle)) {
        // Only the Kelvin sign and capital I with dot above lower-case into ASCII letters.
        if (!foldsIntoAscii_) {
            foldsIntoAscii_ = holds(text_, "\u212A") || holds(text_, "\u0130");
        }
        if (!*foldsIntoAscii_) {
            return containsAsciiFolded(text_, needle);
        }
    } else if (isCaseless(needle)) {
        return text_.find(needle) != std::string_view::npos;
    }
    return lower().find(needle) != std::string::npos;
}

namespace {

// The UTF-16 form of a text; each ill-formed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

} // namespace

std::u16string_view RegionText::utf16() {
    if (!utf16_) {
        utf16_ = toUtf16(text_);
    }
    return *utf16_;
}

std::size_t RegionText::lineCount() {
    if (!lines_) {
        std::vector<std::string_view> lines;
        std::size_t begin = 0;
        while (begin < text_.size()) {
            std::size_t end = text_.find('\n', begin);
            std::size_t next = end == std::string_view::npos ? text_.size() : end + 1;
            std::size_t lineEnd = end == std::string_view::npos ? text_.size() : end;
            if (lineEnd > begin && text_[lineEnd - 1] == '\r') {
                --lineEnd;
            }
            lines.push_back(text_.substr(begin, lineEnd - begin));
            begin = next;
        }
        utf16Lines_.resize(lines.size());
        lines_ = std::move(lines);
    }
    return lines_->size();
}

std::u16string_view RegionText::utf16Line(std::size_t index) {
    lineCount();
    std::optional<std::pair<std::size_t, std::size_t>>& place = utf16Lines_.at(index);
    if (!place) {
        if (utf16LineStore_.capacity() < text_.size()) {
            // A line's UTF-16 form has no more units than it has bytes.
            utf16LineStore_.reserve(text_.size());
        }
        const std::string_view line = (*lines_)[index];
        const std::size_t start = utf16LineStore_.size();
        if (isAscii(line)) {
            utf16LineStore_.append(line.begin(), line.end());
            place = std::pair{start, line.size()};
            return std::u16string_view(utf16LineStore_).substr(start, line.size());
        }
        utf16LineStore_.resize(start + line.size());
        std::int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(utf16LineStore_.data() + start, static_cast<std::int32_t>(line.size()),
                             &length, line.data(), static_cast<std::int32_t>(line.size()), 0xFFFD,
                             nullptr, &status);
        const std::size_t units = U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0;
        utf16LineStore_.resize(start + units);
        place = std::pair{start, units};
    }
    return std::u16string_view(utf16LineStore_).substr(place->first, place->second);
}

} // namespace quorvane
