/*
 * Splits text into literal and expression parts and renders them against a scope. parse collects
 * literal characters in a buffer and flushes it before each placeholder, so the parts keep their
 * order and no two literals are neighbours. text joins all parts into one string, while evaluate
 * keeps the value's type when the template is a single expression.
 */
#include "DeckEngine/Language/Template.h"

#include "Text/Unicode.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace quorvane {

namespace {

// The index of the placeholder's closing "}", searching from `from`, or none. Braces inside
// quoted texts of the expression do not count.
std::optional<std::size_t> closingBrace(const std::vector<std::string_view>& characters,
                                        std::size_t from) {
    // Empty while outside a quoted text. In "{a == '}'}" the quoted brace is passed over and the
    // last one is found; a quote that is never closed hides every later brace.
    std::string_view quote;
    for (std::size_t i = from; i < characters.size(); ++i) {
        std::string_view c = characters[i];
        if (quote.empty()) {
            if (c == "'" || c == "\"") {
                quote = c;
            } else if (c == "}") {
                return i;
            }
        } else if (c == "\\") {
            // Skips the escaped character, as ExpressionParser::parseText does. The two must agree
            // on where a quoted text ends.
            ++i;
        } else if (c == quote) {
            quote = {};
        }
    }
    return std::nullopt;
}

} // namespace

Template Template::parse(std::string_view text) {
    std::vector<std::string_view> characters = text::graphemes(text);
    std::vector<Part> parts;
    std::string buffer;
    auto flush = [&] {
        if (!buffer.empty()) {
            parts.emplace_back(std::move(buffer));
            // A moved-from string has an unspecified value, so it is emptied explicitly before
            // reuse.
            buffer.clear();
        }
    };
    std::size_t i = 0;
    while (i < characters.size()) {
        std::string_view c = characters[i];
        bool doubled = i + 1 < characters.size() && characters[i + 1] == c;
        // Doubled braces are tested first, so "{{{a}}}" gives a literal "{", the expression a and
        // a literal "}".
        if ((c == "{" || c == "}") && doubled) {
            buffer += c;
            i += 2;
        } else if (c == "}") {
            throw ExpressionError("'}' without '{' (write }} for a brace)", i);
        } else if (c == "{") {
            auto close = closingBrace(characters, i + 1);
            if (!close) {
                throw ExpressionError("'{' needs a closing '}'", i);
            }
            flush();
            std::size_t begin = i + 1;
            // The characters between the braces, as bytes of the original text.
            const char* first =
                begin < characters.size() ? characters[begin].data() : characters[*close].data();
            // For "{}" this is empty, and the expression parser refuses it for lack of a value.
            std::string_view inner(first,
                                   static_cast<std::size_t>(characters[*close].data() - first));
            try {
                parts.emplace_back(Expression::parse(inner));
            } catch (const ExpressionError& error) {
                // Moves the offset from the expression to the whole text: in "ab{x y}" the stray y
                // is at 2 inside, begin is 3, and the result 5 reads as character 6. message() is
                // used because what() already contains the inner place.
                throw ExpressionError(error.message(), begin + error.offset());
            }
            i = *close + 1;
        } else {
            buffer += c;
            ++i;
        }
    }
    flush();
    return Template(std::move(parts));
}

Template Template::constant(std::string_view text) {
    try {
        return parse(text);
    } catch (const ExpressionError& error) {
        std::fprintf(stderr, "Invalid built-in template \"%.*s\": %s\n",
                     static_cast<int>(text.size()), text.data(), error.what());
        // A bad text ends the process, so this must not be given text from a deck file.
        std::abort();
    }
}

std::string Template::text(const Expression::Scope& scope) const {
    std::string out;
    for (const Part& part : parts_) {
        if (const std::string* literal = std::get_if<std::string>(&part)) {
            out += *literal;
        } else {
            out += std::get<Expression>(part).evaluate(scope).text();
        }
    }
    return out;
}

Value Template::evaluate(const Expression::Scope& scope) const {
    if (parts_.size() == 1) {
        if (const Expression* expression = std::get_if<Expression>(&parts_.front())) {
            return expression->evaluate(scope);
        }
    }
    // A template without parts gives an empty string, not null.
    return Value(text(scope));
}

std::set<std::string> Template::roots() const {
    std::set<std::string> roots;
    for (const Part& part : parts_) {
        if (const Expression* expression = std::get_if<Expression>(&part)) {
            auto more = expression->roots();
            roots.insert(more.begin(), more.end());
        }
    }
    return roots;
}

std::size_t Template::hash() const {
    std::size_t seed = parts_.size();
    for (const Part& part : parts_) {
        // Index 0 must remain the string alternative of Part; if the order changed, std::get would
        // throw.
        std::size_t h = part.index() == 0 ? std::hash<std::string>{}(std::get<std::string>(part))
                                          : std::get<Expression>(part).hash();
        // Mixing in the running seed makes the hash depend on the order of the parts.
        seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

} // namespace quorvane
