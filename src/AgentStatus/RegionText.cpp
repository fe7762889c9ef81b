#include "AgentStatus/RegionText.h"

#include "Text/Unicode.h"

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
            out.push_back(asciiLower(static_cast<char>(byte)));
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

LoweredNeedle::LoweredNeedle(std::string_view text) {
    std::string lowered = lowercasedForMatching(text);
    if (isCaseless(lowered)) {
        search = Search::exact;
    } else if (isAscii(lowered)) {
        search = Search::asciiFolded;
        loweringInto = CaseIntoAscii::table().loweringInto(lowered);
    } else {
        search = Search::lowered;
    }
    needle = Needle(std::move(lowered), search == Search::asciiFolded);
}

const std::string& RegionText::lower() {
    if (!lower_) {
        lower_ = lowercasedForMatching(text_);
    }
    return *lower_;
}

bool RegionText::holdsAnyOf(CaseIntoAscii::Set characters) {
    return characters != 0 && CaseIntoAscii::table().holdsAny(text_, characters, scan_);
}

bool RegionText::containsLowered(const LoweredNeedle& needle) {
    // The lower-cased text has no letters for the folding to change.
    if (lower_) {
        return find(*lower_, needle.needle) != notFound;
    }
    switch (needle.search) {
    case LoweredNeedle::Search::asciiFolded:
        // Lower-casing turns ASCII into ASCII and nothing else into it but those characters.
        if (find(text_, needle.needle) != notFound) {
            return true;
        }
        if (!holdsAnyOf(needle.loweringInto)) {
            return false;
        }
        break;
    case LoweredNeedle::Search::exact:
        return find(text_, needle.needle) != notFound;
    case LoweredNeedle::Search::lowered:
        break;
    }
    return find(lower(), needle.needle) != notFound;
}

namespace {

// Appends the UTF-16 form of a text, each ill-formed sequence as U+FFFD (nothing when the
// conversion fails); gives the units appended, never more than the text has bytes.
std::size_t appendUtf16(std::u16string& out, std::string_view text) {
    const std::size_t start = out.size();
    if (isAscii(text)) {
        out.append(text.begin(), text.end());
        return text.size();
    }
    out.resize(start + text.size());
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data() + start, static_cast<std::int32_t>(text.size()), &length,
                         text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    const std::size_t units = U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0;
    out.resize(start + units);
    return units;
}

} // namespace

std::u16string_view RegionText::utf16() {
    if (!utf16_) {
        utf16_.emplace();
        appendUtf16(*utf16_, text_);
    }
    return *utf16_;
}

std::u16string_view RegionText::utf16Line(std::string_view line) {
    const auto offset = static_cast<std::size_t>(line.data() - text_.data());
    auto [place, made] = utf16Lines_.try_emplace(offset);
    if (made) {
        if (utf16LineStore_.capacity() < text_.size()) {
            // A line's UTF-16 form has no more units than it has bytes.
            utf16LineStore_.reserve(text_.size());
        }
        const std::size_t start = utf16LineStore_.size();
        place->second = std::pair{start, appendUtf16(utf16LineStore_, line)};
    }
    return std::u16string_view(utf16LineStore_).substr(place->second.first, place->second.second);
}

} // namespace quorvane
