#include "Json5/Json5Reader.h"

#include "Json5/Json5Syntax.h"
#include "Text/Ascii.h"
#include "Text/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unicode/uchar.h>
#include <unordered_set>

namespace quorvane {

namespace {

// Byte classes for the hot loops.
enum : std::uint8_t {
    plain = 0,
    // Ends a run of plain string bytes: quotes, backslash, CR, LF.
    stringStop = 1,
    // A UTF-8 continuation byte: takes no column of its own.
    continuation = 2,
};

constexpr std::array<std::uint8_t, 256> makeStringClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes['"'] = stringStop;
    classes['\''] = stringStop;
    classes['\\'] = stringStop;
    classes['\n'] = stringStop;
    classes['\r'] = stringStop;
    for (int c = 0x80; c < 0xC0; ++c) {
        classes[c] = continuation;
    }
    return classes;
}

constexpr auto stringClasses = makeStringClasses();

bool isAsciiIdentifierStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
}

bool isAsciiIdentifierPart(unsigned char c) {
    return isAsciiIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isIdentifierStart(char32_t c) {
    if (c < 0x80) {
        return isAsciiIdentifierStart(static_cast<unsigned char>(c));
    }
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_LETTER_NUMBER:
        return true;
    default:
        return false;
    }
}

bool isIdentifierPart(char32_t c) {
    if (c < 0x80) {
        return isAsciiIdentifierPart(static_cast<unsigned char>(c));
    }
    if (isIdentifierStart(c) || c == 0x200C || c == 0x200D) {
        return true;
    }
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

// Decodes the well-formed UTF-8 sequence at `p` (the text was validated before).
char32_t decodeAt(const char* p, const char* end, int& length) {
    auto b0 = static_cast<unsigned char>(*p);
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    auto next = [&](int i) { return p + i < end ? static_cast<unsigned char>(p[i]) & 0x3F : 0; };
    if (b0 < 0xE0) {
        length = 2;
        return (char32_t(b0 & 0x1F) << 6) | next(1);
    }
    if (b0 < 0xF0) {
        length = 3;
        return (char32_t(b0 & 0x0F) << 12) | (char32_t(next(1)) << 6) | next(2);
    }
    length = 4;
    return (char32_t(b0 & 0x07) << 18) | (char32_t(next(1)) << 12) | (char32_t(next(2)) << 6) |
           next(3);
}

// The text in double quotes, for messages. (Appended piece by piece: g++ 12 at -O3 takes
// a chain of string + for overlapping copies.)
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// A leading byte-order mark takes no column.
std::size_t byteOrderMarkLength(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// Line and column of a byte offset, counted as the reader counts them: CR, LF and CR LF each
// end a line; a column is one Unicode scalar.
Json5Position positionAt(std::string_view text, std::size_t offset) {
    Json5Position position{1, 1, offset};
    for (std::size_t i = byteOrderMarkLength(text); i < offset && i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            if (i == 0 || text[i - 1] != '\r') {
                ++position.line;
            }
            position.column = 1;
        } else if (c == '\r') {
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

class Reader {
public:
    Reader(std::string_view text, const Json5Options& options)
        : text_(text), begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
          lineStart_(text.data() + byteOrderMarkLength(text)), maxDepth_(options.maxDepth) {}

    Json5Value document() {
        if (auto bad = text::firstInvalidUtf8(text_); bad != std::string_view::npos) {
            fail("the text isn't valid UTF-8", bad);
        }
        p_ += byteOrderMarkLength(text_);
        skipBlanks();
        if (p_ == end_) {
            fail("the text holds no value");
        }
        Json5Value value = readValue();
        skipBlanks();
        if (p_ != end_) {
            fail("expected the end of the text, found " + describeHere());
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& fault, std::size_t offset) const {
        throw Json5Error(fault, positionAt(text_, offset));
    }
    [[noreturn]] void fail(const std::string& fault) const { fail(fault, offset()); }
    [[noreturn]] void failAt(const std::string& fault, const char* at) const {
        fail(fault, static_cast<std::size_t>(at - begin_));
    }

    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

    Json5Position here() const {
        return {line_, static_cast<std::size_t>(p_ - lineStart_) - continuations_ + 1, offset()};
    }

    // A CR or LF at `at` has been stepped over.
    void noteLineBreak(const char* at) {
        if (!(*at == '\n' && at > begin_ && at[-1] == '\r')) {
            ++line_;
        }
        lineStart_ = at + 1;
        continuations_ = 0;
    }

    // Steps over one character at p_, keeping the column count.
    void stepCharacter(int length) {
        p_ += length;
        continuations_ += static_cast<std::size_t>(length - 1);
    }

    // A quoted description of the character at `at`, for messages.
    std::string describe(const char* at) const {
        if (at >= end_) {
            return "the end of the text";
        }
        int length = 1;
        char32_t c = decodeAt(at, end_, length);
        if ((c < 0x80 && (c < 0x20 || c == 0x7F)) ||
            (c >= 0x80 && !u_isgraph(static_cast<UChar32>(c)))) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
            return buffer;
        }
        return quoted(std::string_view(at, static_cast<std::size_t>(length)));
    }
    std::string describeHere() const { return describe(p_); }

    // A word starting at `at` (letters, digits and the like), for messages.
    std::string describeWord(const char* at) const {
        const char* q = at;
        while (q < end_ && q - at < 24) {
            int length = 1;
            char32_t c = decodeAt(q, end_, length);
            if (!isIdentifierPart(c) && c != '.' && c != '+' && c != '-') {
                break;
            }
            q += length;
        }
        if (q == at) {
            return describe(at);
        }
        return quoted(std::string_view(at, static_cast<std::size_t>(q - at)));
    }

    void skipBlanks() {
        while (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '/') {
                skipComment();
                continue;
            }
            int length = 1;
            char32_t scalar = c < 0x80 ? c : decodeAt(p_, end_, length);
            if (!json5::isWhiteSpace(scalar)) {
                return;
            }
            if (c == '\n' || c == '\r') {
                ++p_;
                noteLineBreak(p_ - 1);
            } else {
                stepCharacter(length);
            }
        }
    }

    void skipComment() {
        const char* start = p_;
        if (p_ + 1 < end_ && p_[1] == '/') {
            p_ += 2;
            while (p_ < end_) {
                if (json5::lineTerminatorLength(text_, offset()) != 0) {
                    return;
                }
                unsigned char c = static_cast<unsigned char>(*p_);
                if ((c & 0xC0) == 0x80) {
                    ++continuations_;
                }
                ++p_;
            }
            return;
        }
        if (p_ + 1 < end_ && p_[1] == '*') {
            p_ += 2;
            while (p_ < end_) {
                unsigned char c = static_cast<unsigned char>(*p_);
                if (c == '*' && p_ + 1 < end_ && p_[1] == '/') {
                    p_ += 2;
                    return;
                }
                ++p_;
                if (c == '\n' || c == '\r') {
                    noteLineBreak(p_ - 1);
                } else if ((c & 0xC0) == 0x80) {
                    ++continuations_;
                }
            }
            failAt("a comment has no end", start);
        }
        failAt("expected a value, found \"/\"", start);
    }

    Json5Value readValue() {
        Json5Position position = here();
        unsigned char c = static_cast<unsigned char>(*p_);
        switch (c) {
        case '{':
            return Json5Value(readObject(), position);
        case '[':
            return Json5Value(readArray(), position);
        case '"':
        case '\'':
            return Json5Value(readString(), position);
        case 't':
            readWord("true");
            return Json5Value(true, position);
        case 'f':
            readWord("false");
            return Json5Value(false, position);
        case 'n':
            readWord("null");
            return Json5Value(nullptr, position);
        default:
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'I' ||
                c == 'N') {
                return Json5Value(readNumber(), position);
            }
            fail("expected a value, found " + describeWord(p_));
        }
    }

    void enter(const char* at) {
        if (++depth_ > maxDepth_) {
            failAt("lists and objects nest deeper than " + std::to_string(maxDepth_) + " levels",
                   at);
        }
    }

    void expectMore() const {
        if (p_ == end_) {
            fail("the text ends early");
        }
    }

    Json5Object readObject() {
        Json5Object members;
        if (opensEmpty('}')) {
            return members;
        }
        do {
            Json5Position keyPosition = here();
            std::string key = readKey();
            skipBlanks();
            expectMore();
            if (*p_ != ':') {
                fail("expected \":\" after the key " + key + ", found " + describeHere());
            }
            ++p_;
            skipBlanks();
            expectMore();
            Json5Value value = readValue();
            members.push_back(Json5Member{std::move(key), keyPosition, std::move(value)});
        } while (!closesAfterItem('}'));
        refuseDuplicateKeys(members);
        return members;
    }

    void refuseDuplicateKeys(const Json5Object& members) const {
        auto refuse = [&](const Json5Member& member) {
            throw Json5Error("duplicate key " + member.key, member.keyPosition);
        };
        if (members.size() <= 12) {
            for (std::size_t i = 1; i < members.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (members[j].key == members[i].key) {
                        refuse(members[i]);
                    }
                }
            }
            return;
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(members.size());
        for (const auto& member : members) {
            if (!seen.insert(member.key).second) {
                refuse(member);
            }
        }
    }

    Json5Array readArray() {
        Json5Array elements;
        if (opensEmpty(']')) {
            return elements;
        }
        do {
            elements.push_back(readValue());
        } while (!closesAfterItem(']'));
        return elements;
    }

    // At "{" or "[": steps in and gives true when `close` follows at once.
    bool opensEmpty(char close) {
        enter(p_);
        ++p_;
        skipBlanks();
        expectMore();
        return closesIf(close);
    }

    // After a member or element: steps over a comma, then gives true (and steps out) when
    // `close` follows, so one trailing comma is allowed.
    bool closesAfterItem(char close) {
        skipBlanks();
        expectMore();
        if (*p_ == ',') {
            ++p_;
            skipBlanks();
            expectMore();
        } else if (*p_ != close) {
            fail(std::string("expected \",\" or \"") + close + "\", found " + describeHere());
        }
        return closesIf(close);
    }

    bool closesIf(char close) {
        if (*p_ != close) {
            return false;
        }
        ++p_;
        --depth_;
        return true;
    }

    std::string readKey() {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\'') {
            return readString();
        }
        std::string key;
        bool first = true;
        while (p_ < end_) {
            const char* at = p_;
            char32_t scalar;
            int length = 1;
            if (*p_ == '\\') {
                scalar = readIdentifierEscape();
                length = 0;
            } else {
                scalar = decodeAt(p_, end_, length);
            }
            if (first ? !isIdentifierStart(scalar) : !isIdentifierPart(scalar)) {
                if (length == 0) {
                    failAt("an escape in a key must give a letter, a digit, \"$\" or \"_\"", at);
                }
                if (first) {
                    fail("expected a key, found " + describeHere());
                }
                break;
            }
            if (length == 0) {
                text::appendCodePoint(key, scalar);
            } else {
                key.append(p_, static_cast<std::size_t>(length));
                stepCharacter(length);
            }
            first = false;
        }
        return key;
    }

    // At a backslash inside a key: reads "\uXXXX" and gives its scalar.
    char32_t readIdentifierEscape() {
        const char* at = p_;
        if (p_ + 1 >= end_ || p_[1] != 'u') {
            failAt("a key can only hold \\u escapes", at);
        }
        p_ += 2;
        char32_t scalar = readHex(4, at, "\"\\u\" needs four hex digits");
        return scalar;
    }

    // Reads `count` hex digits at p_.
    char32_t readHex(int count, const char* escape, const char* fault) {
        char32_t value = 0;
        for (int i = 0; i < count; ++i) {
            int digit = p_ < end_ ? text::hexDigitValue(*p_) : -1;
            if (digit < 0) {
                failAt(fault, escape);
            }
            value = value * 16 + static_cast<char32_t>(digit);
            ++p_;
        }
        return value;
    }

    void readWord(std::string_view word) {
        const char* at = p_;
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            failAt("expected a value, found " + describeWord(at), at);
        }
        p_ += word.size();
        refuseIdentifierAfter(at);
    }

    // A value written as a word or number must not run into letters or digits.
    void refuseIdentifierAfter(const char* start) {
        if (p_ == end_) {
            return;
        }
        int length = 1;
        char32_t c = decodeAt(p_, end_, length);
        if (isIdentifierPart(c) || c == '\\') {
            failAt("expected a value, found " + describeWord(start), start);
        }
    }

    double readNumber() {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '+' || *p_ == '-') {
            negative = *p_ == '-';
            ++p_;
            if (p_ == end_) {
                fail("the text ends early");
            }
        }
        double magnitude;
        if (*p_ == 'I') {
            readWordIn("Infinity", start);
            magnitude = std::numeric_limits<double>::infinity();
        } else if (*p_ == 'N') {
            readWordIn("NaN", start);
            magnitude = std::numeric_limits<double>::quiet_NaN();
        } else if (*p_ == '0' && p_ + 1 < end_ && (p_[1] == 'x' || p_[1] == 'X')) {
            p_ += 2;
            const char* digits = p_;
            while (p_ < end_ && text::hexDigitValue(*p_) >= 0) {
                ++p_;
            }
            if (p_ == digits) {
                failAt("expected hex digits after \"0x\"", start);
            }
            magnitude = convert(digits, p_, std::chars_format::hex);
            refuseIdentifierAfter(start);
        } else {
            magnitude = readDecimal(start);
        }
        return negative ? -magnitude : magnitude;
    }

    void readWordIn(std::string_view word, const char* start) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word) {
            failAt("expected a value, found " + describeWord(start), start);
        }
        p_ += word.size();
        refuseIdentifierAfter(start);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    double readDecimal(const char* start) {
        const char* digits = p_;
        bool integerDigits = false;
        if (p_ < end_ && *p_ == '0') {
            ++p_;
            integerDigits = true;
            if (p_ < end_ && isDigit(*p_)) {
                failAt("a number can't start with 0 followed by digits", start);
            }
        } else {
            while (p_ < end_ && isDigit(*p_)) {
                ++p_;
                integerDigits = true;
            }
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            bool fraction = false;
            while (p_ < end_ && isDigit(*p_)) {
                ++p_;
                fraction = true;
            }
            if (!integerDigits && !fraction) {
                failAt("expected a number, found " + describeWord(start), start);
            }
        } else if (!integerDigits) {
            failAt("expected a number, found " + describeWord(start), start);
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            const char* exponent = p_;
            while (p_ < end_ && isDigit(*p_)) {
                ++p_;
            }
            if (p_ == exponent) {
                failAt("a number's exponent needs digits", start);
            }
        }
        refuseIdentifierAfter(start);
        return convert(digits, p_, std::chars_format::general);
    }

    // Converts digits already checked against the grammar; out of range gives infinity for a
    // large number and zero for a tiny one.
    static double convert(const char* first, const char* last, std::chars_format format) {
        double value = 0;
        auto result = std::from_chars(first, last, value, format);
        if (result.ec == std::errc::result_out_of_range) {
            bool huge = format == std::chars_format::hex || isLarge(first, last);
            return huge ? std::numeric_limits<double>::infinity() : 0.0;
        }
        return value;
    }

    // Whether decimal digits (with a point and an exponent) give a magnitude of 1 or more:
    // the place of the first digit that is not zero, plus the exponent, is above zero.
    static bool isLarge(const char* first, const char* last) {
        long long place = 0;
        bool point = false;
        bool significant = false;
        const char* p = first;
        for (; p < last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                point = true;
            } else if (significant || *p != '0') {
                significant = true;
                place += point ? 0 : 1;
            } else if (point) {
                --place;
            }
        }
        long long exponent = 0;
        if (p < last) {
            ++p;
            bool negative = *p == '-';
            p += *p == '-' || *p == '+';
            for (; p < last; ++p) {
                exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
            }
            exponent = negative ? -exponent : exponent;
        }
        return place + exponent > 0;
    }

    std::string readString() {
        const char* start = p_;
        char quote = *p_;
        ++p_;
        std::string out;
        while (true) {
            const char* run = p_;
            while (p_ < end_) {
                std::uint8_t cls = stringClasses[static_cast<unsigned char>(*p_)];
                if (cls == stringStop && *p_ != (quote == '"' ? '\'' : '"')) {
                    break;
                }
                continuations_ += cls == continuation;
                ++p_;
            }
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) {
                failAt("a string has no closing quote", start);
            }
            char c = *p_;
            if (c == quote) {
                ++p_;
                return out;
            }
            if (c == '\n' || c == '\r') {
                fail("a string can't hold a line break unless a backslash comes before it");
            }
            readEscape(out, start);
        }
    }

    // At a backslash inside a string.
    void readEscape(std::string& out, const char* stringStart) {
        const char* escape = p_;
        ++p_;
        if (p_ == end_) {
            failAt("a string has no closing quote", stringStart);
        }
        char c = *p_;
        switch (c) {
        case '\'':
        case '"':
        case '\\':
        case '/':
            out += c;
            ++p_;
            return;
        case 'b':
            out += '\b';
            ++p_;
            return;
        case 'f':
            out += '\f';
            ++p_;
            return;
        case 'n':
            out += '\n';
            ++p_;
            return;
        case 'r':
            out += '\r';
            ++p_;
            return;
        case 't':
            out += '\t';
            ++p_;
            return;
        case 'v':
            out += '\v';
            ++p_;
            return;
        case '0':
            ++p_;
            if (p_ < end_ && isDigit(*p_)) {
                failAt("\"\\0\" can't be followed by a digit", escape);
            }
            out += '\0';
            return;
        case 'x': {
            ++p_;
            char32_t scalar = readHex(2, escape, "\"\\x\" needs two hex digits");
            text::appendCodePoint(out, scalar);
            return;
        }
        case 'u': {
            ++p_;
            char32_t scalar = readHex(4, escape, "\"\\u\" needs four hex digits");
            if (scalar >= 0xD800 && scalar <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' &&
                p_[1] == 'u') {
                const char* saved = p_;
                p_ += 2;
                char32_t low = readHex(4, saved, "\"\\u\" needs four hex digits");
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    p_ = saved;
                }
            }
            // A lone surrogate has no UTF-8 form.
            if (scalar >= 0xD800 && scalar <= 0xDFFF) {
                scalar = 0xFFFD;
            }
            text::appendCodePoint(out, scalar);
            return;
        }
        case '\n':
            ++p_;
            noteLineBreak(p_ - 1);
            return;
        case '\r':
            ++p_;
            noteLineBreak(p_ - 1);
            if (p_ < end_ && *p_ == '\n') {
                ++p_;
                noteLineBreak(p_ - 1);
            }
            return;
        default:
            break;
        }
        if (isDigit(c)) {
            failAt("a string can't escape the digit " + std::string(1, c), escape);
        }
        int length = 1;
        char32_t scalar = decodeAt(p_, end_, length);
        if (!json5::isLineTerminator(scalar)) {
            out.append(p_, static_cast<std::size_t>(length));
        }
        stepCharacter(length);
    }

    std::string_view text_;
    const char* begin_;
    const char* p_;
    const char* end_;
    std::size_t line_ = 1;
    const char* lineStart_;
    // Continuation bytes between lineStart_ and p_.
    std::size_t continuations_ = 0;
    std::size_t depth_ = 0;
    std::size_t maxDepth_;
};

} // namespace

Json5Value parseJson5(std::string_view text, const Json5Options& options) {
    return Reader(text, options).document();
}

} // namespace quorvane
