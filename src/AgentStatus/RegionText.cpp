#include "AgentStatus/RegionText.h"

#include "Text/Unicode.h"

namespace quorvane {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

std::string lowercasedForMatching(std::string_view text) {
    // Case mapping only looks across letters and case-ignorable characters, never across
    // ASCII white space, so each run between such spaces is mapped on its own and runs of
    // plain ASCII skip the ICU round trip.
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        bool ascii = true;
        while (end < text.size() && !isAsciiSpace(text[end])) {
            ascii = ascii && static_cast<unsigned char>(text[end]) < 0x80;
            ++end;
        }
        if (ascii) {
            for (std::size_t k = i; k < end; ++k) {
                char c = text[k];
                out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            }
        } else {
            out += text::lowercased(text.substr(i, end - i));
        }
        while (end < text.size() && isAsciiSpace(text[end])) {
            out.push_back(text[end]);
            ++end;
        }
        i = end;
    }
    return out;
}

const std::string& RegionText::lower() {
    if (!lower_) {
        lower_ = lowercasedForMatching(text_);
    }
    return *lower_;
}

const icu::UnicodeString& RegionText::utf16() {
    if (!utf16_) {
        utf16_ = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text_.data(), static_cast<std::int32_t>(text_.size())));
    }
    return *utf16_;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& RegionText::utf16Lines() {
    if (!lines_) {
        const icu::UnicodeString& s = utf16();
        std::vector<std::pair<std::int32_t, std::int32_t>> lines;
        const std::int32_t length = s.length();
        std::int32_t begin = 0;
        while (begin < length) {
            std::int32_t end = s.indexOf(static_cast<char16_t>('\n'), begin);
            std::int32_t next = end < 0 ? length : end + 1;
            std::int32_t lineEnd = end < 0 ? length : end;
            if (lineEnd > begin && s.charAt(lineEnd - 1) == '\r') {
                --lineEnd;
            }
            lines.emplace_back(begin, lineEnd);
            begin = next;
        }
        lines_ = std::move(lines);
    }
    return *lines_;
}

} // namespace quorvane
