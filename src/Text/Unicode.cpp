/*
 * Answers questions about UTF-8 text with ICU's data: where characters begin, whether two texts
 * are canonically equivalent, which properties a scalar has, how a text reads in another case.
 * graphemeBoundaries does the segmentation, and graphemes and graphemeCount are derived from its
 * offsets; nfc and nfd share normalize, and both comparisons rest on nfd. Pure ASCII text takes
 * short cuts around ICU in segmentation and comparison. The break iterator is kept between calls,
 * one per thread, so threads do not share it.
 */
#include "Text/Unicode.h"

#include "Text/Utf8.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quorvane::text {

namespace {

// A grapheme break iterator made once per thread (ICU iterators are not thread-safe).
icu::BreakIterator& characterIterator() {
    // Built on a thread's first call. If the initialiser throws, the variable stays uninitialised
    // and the next call tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            throw std::runtime_error("The grapheme break rules could not be loaded.");
        }
        return it;
    }();
    return *iterator;
}

// ICU owns the returned instance, a shared singleton, so nobody here deletes it.
const icu::Normalizer2& normalizer(bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = compose ? icu::Normalizer2::getNFCInstance(status)
                                        : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || n == nullptr) {
        throw std::runtime_error("The Unicode normalisation data could not be loaded.");
    }
    return *n;
}

std::string normalize(std::string_view text, bool compose) {
    const auto& n = normalizer(compose);
    // Repairing first means that the check and the conversion below both work on well-formed
    // UTF-8, whatever the input was.
    std::string repaired = repairUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    // Text already in the wanted form comes back without the trip through UTF-16.
    if (n.isNormalizedUTF8(repaired, status) && U_SUCCESS(status)) {
        return repaired;
    }
    // The check may have left an error in status, and ICU functions do nothing when handed one.
    status = U_ZERO_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(repaired);
    icu::UnicodeString result = n.normalize(source, status);
    std::string out;
    result.toUTF8String(out);
    return out;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> bounds;
    if (text.empty()) {
        bounds.push_back(0);
        return bounds;
    }
    if (isAscii(text)) {
        // CR LF is the one ASCII pair that forms a single grapheme.
        bounds.reserve(text.size() + 1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "a\r\nb" gives 0, 1, 3, 4: the offset 2 of the line feed is skipped.
            if (i > 0 && text[i] == '\n' && text[i - 1] == '\r') {
                continue;
            }
            bounds.push_back(i);
        }
        bounds.push_back(text.size());
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Over a UText of UTF-8 the iterator reports byte offsets, so its positions need no conversion
    // from UTF-16 units.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    auto& it = characterIterator();
    it.setText(ut, status);
    for (int32_t pos = it.first(); pos != icu::BreakIterator::DONE; pos = it.next()) {
        bounds.push_back(static_cast<std::size_t>(pos));
    }
    utext_close(ut);
    // graphemes and graphemeCount rely on the last offset being the text's size, even if ICU
    // yields nothing.
    if (bounds.empty() || bounds.back() != text.size()) {
        bounds.push_back(text.size());
    }
    return bounds;
}

std::vector<std::string_view> graphemes(std::string_view text) {
    auto bounds = graphemeBoundaries(text);
    std::vector<std::string_view> out;
    out.reserve(bounds.size());
    // Each pair of neighbouring offsets spans one grapheme; the single offset of an empty text
    // forms no pair. The views point into the caller's bytes, which must outlive them.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        out.push_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    // Offsets outnumber graphemes by one, and even an empty text has one offset, so the
    // subtraction cannot wrap.
    return graphemeBoundaries(text).size() - 1;
}

std::string nfc(std::string_view text) {
    return normalize(text, true);
}
std::string nfd(std::string_view text) {
    return normalize(text, false);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // ASCII text is its own decomposition, so two differing ASCII texts cannot be equivalent. With
    // only one of them ASCII the other must still be decomposed: U+212A, the Kelvin sign,
    // decomposes to "K".
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return nfd(a) == nfd(b);
}

int canonicalCompare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code point order.
    std::string da = isAscii(a) ? std::string(a) : nfd(a);
    std::string db = isAscii(b) ? std::string(b) : nfd(b);
    // std::string compares its bytes as unsigned, so lead bytes of 0x80 and above sort after ASCII
    // even where char is signed.
    int c = da.compare(db);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps language rules out: "I" becomes "i" even where the system's language
    // is Turkish.
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Both scans step over whole code points, as a white space character can take several bytes
// (U+3000 takes three). Malformed bytes read as U+FFFD, which is not white space, so they end a
// scan and are kept.
std::string_view trimmed(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t i = start;
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, length, c);
        if (!isWhiteSpace(static_cast<char32_t>(c))) {
            break;
        }
        start = i;
    }
    int32_t end = length;
    // If all of the text was white space, start has already reached length, this loop does not run
    // and the result is empty.
    while (end > start) {
        int32_t i = end;
        UChar32 c;
        U8_PREV_OR_FFFD(s, start, i, c);
        if (!isWhiteSpace(static_cast<char32_t>(c))) {
            break;
        }
        end = i;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

} // namespace quorvane::text
