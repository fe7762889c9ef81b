/*
 * Reads a JSON object with a hand-written cursor that moves forward over the text. For each member
 * the key decides whether the value is built as JSON or merely stepped over. Two kinds of trouble
 * are kept apart throughout: a value that is well delimited but unusable becomes null and reading
 * goes on, while broken structure gives none or false, which is passed up and ends the whole read.
 * The steps share the position, and each leaves it just after what it consumed.
 */
#include "HookLine/HookInput.h"

#include "HookLine/UnicodeEscape.h"
#include "HookLine/Utf8Scalars.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using nlohmann::json;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Numbers are read alike whatever locale the process runs in.
locale_t cLocale() {
    // Created on first use and kept for the life of the process, so it is never freed.
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// One pass over the text; every step gives false where the text stops being JSON.
class Reader {
public:
    // Holds a view, not a copy: the text must outlive the reader.
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<std::vector<HookInput::Member>>
    members(const std::function<bool(std::string_view)>& kept) {
        if (text_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
        std::vector<HookInput::Member> out;
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        skipSpace();
        // After a comma the loop demands another key, so {"a":1,} is refused, while {} skips the
        // loop and gives an empty list.
        if (!take('}')) {
            for (;;) {
                std::string key;
                bool keyFits = true;
                if (!keyAndColon(&key, keyFits)) {
                    return std::nullopt;
                }
                skipSpace();
                // A key that does not read on its own is not offered to the filter; its value is
                // stepped over like that of an unwanted key.
                if (keyFits && kept(key)) {
                    auto value = keptValue();
                    if (!value) {
                        return std::nullopt;
                    }
                    // A repeated key is appended again, in order; choosing between the values is
                    // left to the caller.
                    out.emplace_back(std::move(key), std::move(*value));
                } else if (!skipValue()) {
                    return std::nullopt;
                }
                skipSpace();
                if (take('}')) {
                    break;
                }
                if (!take(',')) {
                    return std::nullopt;
                }
            }
        }
        skipSpace();
        // Only white space may follow the closing brace, so two objects in a row give none.
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return out;
    }

private:
    // The end of the text reads as NUL, which begins no JSON token, so callers can test the result
    // without a bounds check.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool literal(std::string_view word) {
        // The substring is shorter than the word near the end of the text, and then simply
        // compares unequal.
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // The scalar of a "\u" escape whose digits start here: a surrogate pair gives one scalar,
    // a lone surrogate U+FFFD.
    char32_t unicodeEscape(bool& fits) {
        auto unit = UnicodeEscape::codeUnit(text_, at_);
        if (!unit) {
            fits = false;
            return 0xFFFD;
        }
        if (UnicodeEscape::isHighSurrogate(*unit) && text_.substr(at_, 2) == "\\u") {
            std::size_t next = at_;
            at_ += 2;
            auto low = UnicodeEscape::codeUnit(text_, at_);
            if (low && UnicodeEscape::isLowSurrogate(*low)) {
                return UnicodeEscape::pair(*unit, *low);
            }
            at_ = next; // that escape stands on its own
        }
        return UnicodeEscape::isHighSurrogate(*unit) || UnicodeEscape::isLowSurrogate(*unit)
                   ? 0xFFFD
                   : *unit;
    }

    // A text at its opening quote; false when it never closes. `out`, when given, gets the
    // text; `fits` is cleared by an unknown escape or a control character.
    bool string(std::string* out, bool& fits) {
        // Steps over the quote unchecked; callers must have seen it with peek first.
        ++at_;
        while (at_ < text_.size()) {
            std::size_t end = at_;
            while (end < text_.size() && static_cast<unsigned char>(text_[end]) >= 0x20 &&
                   text_[end] != '"' && text_[end] != '\\') {
                ++end;
            }
            if (out) {
                for (std::size_t i = at_; i < end;) {
                    // The view is cut at the end of the run, so that decoding a truncated sequence
                    // cannot take in the closing quote or a backslash.
                    Utf8Scalars::append(*out, Utf8Scalars::next(text_.substr(0, end), i));
                }
            }
            at_ = end;
            if (at_ == text_.size()) {
                break;
            }
            char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                // Reading goes on after clearing the flag, because the closing quote must still be
                // found for the members that follow to be read.
                fits = false; // a control character
                continue;
            }
            if (at_ == text_.size()) {
                break;
            }
            char32_t plain = 0;
            switch (text_[at_++]) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u':
                plain = unicodeEscape(fits);
                break;
            default:
                fits = false;
                // Continues the outer loop, so an unknown escape adds nothing to the text.
                continue;
            }
            if (out) {
                Utf8Scalars::append(*out, plain);
            }
        }
        return false;
    }

    // One digit or more.
    bool digits() {
        if (!isDigit(peek())) {
            return false;
        }
        while (isDigit(peek())) {
            ++at_;
        }
        return true;
    }

    // A number; `value`, when given, gets it, or none when a double cannot hold it.
    bool number(std::optional<double>* value) {
        std::size_t start = at_;
        take('-');
        // A leading zero stands alone: "01" ends after the 0, and the caller then fails on the 1
        // because it expects a comma or a closer.
        if (!take('0') && !digits()) {
            return false;
        }
        if (take('.') && !digits()) {
            return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            if (!digits()) {
                return false;
            }
        }
        if (value) {
            // The copy supplies the terminating NUL that strtod_l needs, which a view into the
            // input lacks. A literal such as 1e999 comes back infinite and so gives none.
            std::string literal(text_.substr(start, at_ - start));
            double number = ::strtod_l(literal.c_str(), nullptr, cLocale());
            *value = std::isfinite(number) ? std::optional(number) : std::nullopt;
        }
        return true;
    }

    // A text, number, flag or null.
    bool scalar() {
        bool fits = true;
        switch (peek()) {
        case '"':
            // The flag is ignored here: a text that is skipped needs only to close.
            return string(nullptr, fits);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number(nullptr);
        }
    }

    // An object's key and its colon.
    bool keyAndColon(std::string* key, bool& fits) {
        skipSpace();
        if (peek() != '"' || !string(key, fits)) {
            return false;
        }
        skipSpace();
        return take(':');
    }

    // Steps over one value, however deeply it nests, without recursion.
    bool skipValue() {
        // The closing brackets still owed, innermost last. Keeping them on the heap means deep
        // nesting cannot exhaust the call stack. For [1,{"a":2}] the stack grows to ] and }, then
        // } and ] pop in turn, and the empty stack ends the value.
        std::vector<char> closers;
        for (;;) {
            skipSpace();
            // Stays true for a scalar or an empty container, which is finished at once; an opened
            // container clears it so that the loop reads its first value.
            bool complete = true;
            if (take('[')) {
                skipSpace();
                if (!take(']')) {
                    closers.push_back(']');
                    complete = false;
                }
            } else if (take('{')) {
                skipSpace();
                if (!take('}')) {
                    closers.push_back('}');
                    bool fits = true;
                    if (!keyAndColon(nullptr, fits)) {
                        return false;
                    }
                    complete = false;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a whole value: close what ends here, or go on after a comma.
            while (complete) {
                if (closers.empty()) {
                    return true;
                }
                skipSpace();
                if (take(closers.back())) {
                    closers.pop_back();
                    continue;
                }
                if (!take(',')) {
                    return false;
                }
                bool fits = true;
                // The key after a comma is consumed here, and the first key where the object
                // opens, so the outer loop always starts at a value.
                if (closers.back() == '}' && !keyAndColon(nullptr, fits)) {
                    return false;
                }
                complete = false;
            }
        }
    }

    // A text at its opening quote: the text, or null when it does not read on its own.
    std::optional<json> textValue() {
        std::string text;
        bool fits = true;
        if (!string(&text, fits)) {
            return std::nullopt;
        }
        // Null loses just this value, whereas none above means the text never closed and the rest
        // of the input cannot be located.
        return fits ? json(std::move(text)) : json();
    }

    // The value of a kept key (see HookInput::members).
    std::optional<json> keptValue() {
        char c = peek();
        if (c == '"') {
            return textValue();
        }
        if (c == 't' || c == 'f') {
            bool flag = c == 't';
            if (!literal(flag ? "true" : "false")) {
                return std::nullopt;
            }
            return json(flag);
        }
        if (c == '-' || isDigit(c)) {
            std::optional<double> value;
            if (!number(&value)) {
                return std::nullopt;
            }
            // Numbers are kept as doubles even when written as integers, so 3 becomes 3.0.
            return value ? json(*value) : json();
        }
        // What is left is null, an object or malformed text; the first two are stepped over and
        // give null, the last fails in skipValue.
        if (!take('[')) {
            if (!skipValue()) {
                return std::nullopt;
            }
            return json();
        }
        json items = json::array();
        skipSpace();
        if (take(']')) {
            return items;
        }
        for (;;) {
            skipSpace();
            if (peek() == '"') {
                auto item = textValue();
                if (!item) {
                    return std::nullopt;
                }
                // An item that does not read on its own goes in as null rather than being dropped,
                // so the list still shows that it held something other than a text.
                items.push_back(std::move(*item));
            } else if (skipValue()) {
                items.push_back(json());
            } else {
                return std::nullopt;
            }
            skipSpace();
            if (take(']')) {
                return items;
            }
            if (!take(',')) {
                return std::nullopt;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::vector<HookInput::Member>>
HookInput::members(std::string_view text, const std::function<bool(std::string_view key)>& kept) {
    return Reader(text).members(kept);
}

} // namespace quorvane
