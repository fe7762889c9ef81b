/*
 * Reads a settings file's JSON into a tree that keeps member order and number spelling, edits
 * members in place and prints the tree again. The reader is a recursive descent over the bytes
 * with one shared position, index_: each parsing method starts at the first byte of its item and
 * leaves index_ just behind the last. The printer visits each value's type and recurses with a
 * deeper indentation. Whitespace and the choice of escapes are not kept, so an unchanged tree can
 * still print differently from its source.
 */
#include "AgentHooks/SettingsJSON.h"

#include "HookLine/UnicodeEscape.h"
#include "Text/JsonString.h"
#include "Text/Utf8.h"

namespace quorvane {

// Compares the form, not the meaning: the same members in another order differ, and so do the
// numbers 1 and 1.0.
bool SettingsJSON::operator==(const SettingsJSON& other) const {
    return value == other.value;
}

const SettingsJSON* SettingsJSON::member(std::string_view key) const {
    if (const Object* members = object()) {
        for (const Member& m : *members) {
            if (m.key == key) {
                return &m.value;
            }
        }
    }
    return nullptr;
}

void SettingsJSON::setMember(std::string_view key, std::optional<SettingsJSON> newValue) {
    Object* members = object();
    if (members == nullptr) {
        return;
    }
    // Only the first match is touched. Removing "a" from {"a":1,"a":2} leaves {"a":2}, and
    // member("a") then finds 2.
    for (auto m = members->begin(); m != members->end(); ++m) {
        if (m->key == key) {
            if (newValue) {
                m->value = std::move(*newValue);
            } else {
                // Erasing invalidates the iterator, so the loop must end here.
                members->erase(m);
            }
            return;
        }
    }
    if (newValue) {
        members->push_back({std::string(key), std::move(*newValue)});
    }
}

namespace {

// Nesting deeper than this is refused: the reader recurses once per level.
constexpr int maxDepth = 512;

// Holds only a view, so the text must outlive the reader. index_ is never reset, so one reader
// serves one document.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    SettingsJSON document() {
        skipWhitespace();
        SettingsJSON result = value(0);
        skipWhitespace();
        if (index_ < text_.size()) {
            fail("more after the end", index_);
        }
        return result;
    }

private:
    // Positions count bytes from 0. A trailing comma as in [1,] fails with "not JSON at byte 3",
    // because a value must follow each comma.
    [[noreturn]] void fail(const std::string& description, std::size_t at) {
        throw SettingsJSON::ParseError(description + " at byte " + std::to_string(at));
    }

    bool atEnd() const { return index_ >= text_.size(); }
    char peek() const { return text_[index_]; }

    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++index_;
        }
    }

    void expect(std::string_view literal) {
        // At the end of the text substr gives an empty view, so a missing bracket or colon is
        // reported without reading past the end.
        if (text_.substr(index_, literal.size()) != literal) {
            fail("expected " + std::string(literal), index_);
        }
        index_ += literal.size();
    }

    // The caller must have skipped whitespace. `depth` is the number of arrays and objects already
    // open around this value.
    SettingsJSON value(int depth) {
        if (atEnd()) {
            fail("unexpected end", index_);
        }
        switch (peek()) {
        case '"':
            return {string()};
        case '[':
            return array(depth + 1);
        case '{':
            return object(depth + 1);
        case 't':
            expect("true");
            return {true};
        case 'f':
            expect("false");
            return {false};
        case 'n':
            expect("null");
            return {SettingsJSON::Null{}};
        default:
            // Whatever starts no other value is tried as a number, whose first check refuses stray
            // characters.
            return {number()};
        }
    }

    void checkDepth(int depth) {
        // The outermost array or object has depth 1, so 512 open levels are accepted and the next
        // one is refused before the recursion goes further.
        if (depth > maxDepth) {
            fail("more than " + std::to_string(maxDepth) + " levels of nesting", index_);
        }
    }

    SettingsJSON array(int depth) {
        checkDepth(depth);
        ++index_;
        SettingsJSON::Array elements;
        skipWhitespace();
        if (!atEnd() && peek() == ']') {
            ++index_;
            return {std::move(elements)};
        }
        for (;;) {
            skipWhitespace();
            elements.push_back(value(depth));
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++index_;
                continue;
            }
            expect("]");
            return {std::move(elements)};
        }
    }

    SettingsJSON object(int depth) {
        checkDepth(depth);
        ++index_;
        SettingsJSON::Object members;
        skipWhitespace();
        if (!atEnd() && peek() == '}') {
            ++index_;
            return {std::move(members)};
        }
        for (;;) {
            skipWhitespace();
            std::string key = string();
            skipWhitespace();
            expect(":");
            skipWhitespace();
            // Appends without looking for an earlier member of the same key, which is how
            // duplicates survive.
            members.push_back({std::move(key), value(depth)});
            skipWhitespace();
            if (!atEnd() && peek() == ',') {
                ++index_;
                skipWhitespace();
                continue;
            }
            expect("}");
            return {std::move(members)};
        }
    }

    char32_t unicodeEscape() {
        // Remembered so that the error points at the first digit, even if index_ has moved.
        std::size_t digits = index_;
        auto unit = UnicodeEscape::codeUnit(text_, index_);
        if (!unit) {
            fail("bad \\u escape", digits);
        }
        if (UnicodeEscape::isHighSurrogate(*unit)) {
            expect("\\u");
            std::size_t lowDigits = index_;
            auto low = UnicodeEscape::codeUnit(text_, index_);
            if (!low) {
                fail("bad \\u escape", lowDigits);
            }
            if (!UnicodeEscape::isLowSurrogate(*low)) {
                fail("bad surrogate pair", index_);
            }
            return UnicodeEscape::pair(*unit, *low);
        }
        // The second half of a pair cannot stand alone, as it is no character.
        if (UnicodeEscape::isLowSurrogate(*unit)) {
            fail("bad \\u escape", index_);
        }
        return *unit;
    }

    // Copies ordinary bytes in runs and handles escapes between them. For "a\nb" it flushes a,
    // appends a line feed, restarts the run and flushes b at the closing quote.
    std::string string() {
        expect("\"");
        std::string result;
        std::size_t run = index_; // the start of the current run of ordinary bytes
        // Repairing run by run cannot split a valid character: runs end only at a quote or a
        // backslash, bytes that never occur inside a multi-byte UTF-8 sequence.
        auto flush = [&] { result += text::repairUtf8(text_.substr(run, index_ - run)); };
        for (;;) {
            if (atEnd()) {
                fail("unterminated text", text_.size());
            }
            // Where char is signed, bytes from 0x80 up would be negative and be refused below as
            // control characters; the cast prevents that.
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                flush();
                ++index_;
                return result;
            }
            if (c < 0x20) {
                fail("a control character in text", index_);
            }
            if (c != '\\') {
                ++index_;
                continue;
            }
            flush();
            ++index_;
            if (atEnd()) {
                fail("unterminated text", text_.size());
            }
            char escape = peek();
            // Steps past the escape letter first, because unicodeEscape expects index_ at the
            // first digit.
            ++index_;
            switch (escape) {
            case '"':
                result.push_back('"');
                break;
            case '/':
                result.push_back('/');
                break;
            case '\\':
                result.push_back('\\');
                break;
            case 'b':
                result.push_back('\b');
                break;
            case 'f':
                result.push_back('\f');
                break;
            case 'n':
                result.push_back('\n');
                break;
            case 'r':
                result.push_back('\r');
                break;
            case 't':
                result.push_back('\t');
                break;
            case 'u':
                text::appendCodePoint(result, unicodeEscape());
                break;
            default:
                fail("bad escape", index_);
            }
            run = index_;
        }
    }

    bool digitHere() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }

    // Checks the JSON grammar but never converts the number, so its size and precision have no
    // limit: 1e400 and -0.50 are kept as they stand.
    SettingsJSON::Number number() {
        std::size_t start = index_;
        if (!atEnd() && peek() == '-') {
            ++index_;
        }
        // A leading 0 stands alone, so the digits after it are not consumed here.
        if (!atEnd() && peek() == '0') {
            ++index_;
        } else if (digitHere()) {
            while (digitHere()) {
                ++index_;
            }
        } else {
            fail("not JSON", index_);
        }
        if (!atEnd() && peek() == '.') {
            ++index_;
            if (!digitHere()) {
                fail("a number needs digits after its point", index_);
            }
            while (digitHere()) {
                ++index_;
            }
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++index_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                ++index_;
            }
            if (!digitHere()) {
                fail("a number needs digits in its exponent", index_);
            }
            while (digitHere()) {
                ++index_;
            }
        }
        // Digits can be left over only after a leading 0: in 01 the 0 is taken and the 1 is found
        // here. Without this check the caller would report a missing comma or bracket instead.
        if (digitHere()) {
            fail("a number can't start with 0", index_);
        }
        return {std::string(text_.substr(start, index_ - start))};
    }

    std::string_view text_;
    std::size_t index_ = 0;
};

// `indentation` belongs to the line on which the value starts. The caller has already begun that
// line, so only inner lines and the closing bracket are indented here.
void write(std::string& out, const SettingsJSON& value, const std::string& indentation) {
    struct Writer {
        std::string& out;
        const std::string& indentation;
        void operator()(const SettingsJSON::Object& members) const {
            if (members.empty()) {
                out += "{}";
                return;
            }
            std::string inner = indentation + "  ";
            out += "{\n";
            for (std::size_t i = 0; i < members.size(); ++i) {
                out += inner;
                out += escapeJSONString(members[i].key);
                out += ": ";
                write(out, members[i].value, inner);
                // The comma goes after each member but the last, since the strict reader refuses a
                // trailing one.
                out += i + 1 < members.size() ? ",\n" : "\n";
            }
            out += indentation;
            out += "}";
        }
        void operator()(const SettingsJSON::Array& elements) const {
            if (elements.empty()) {
                out += "[]";
                return;
            }
            std::string inner = indentation + "  ";
            out += "[\n";
            for (std::size_t i = 0; i < elements.size(); ++i) {
                out += inner;
                write(out, elements[i], inner);
                out += i + 1 < elements.size() ? ",\n" : "\n";
            }
            out += indentation;
            out += "]";
        }
        void operator()(const std::string& text) const { out += escapeJSONString(text); }
        // The literal goes out unconverted, so 1.50 does not become 1.5.
        void operator()(const SettingsJSON::Number& number) const { out += number.literal; }
        void operator()(bool flag) const { out += flag ? "true" : "false"; }
        void operator()(const SettingsJSON::Null&) const { out += "null"; }
    };
    std::visit(Writer{out, indentation}, value.value);
}

} // namespace

SettingsJSON parseSettingsJSON(std::string_view text) {
    return Reader(text).document();
}

// The first line gets no indentation, so the result can be placed behind text already on that
// line; the lines after it start with at least `indentation`.
std::string writeSettingsJSON(const SettingsJSON& value, std::string_view indentation) {
    std::string out;
    write(out, value, std::string(indentation));
    return out;
}

std::string escapeJSONString(std::string_view text) {
    std::string out;
    text::appendJsonString(out, text);
    return out;
}

} // namespace quorvane
