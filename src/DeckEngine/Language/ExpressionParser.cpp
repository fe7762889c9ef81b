/*
 * Parses an expression by recursive descent into an Expression tree. The text is split once into
 * characters, and the parse methods share the cursor position_, going from the loosest binding to
 * the tightest: or, and, not, comparison, primary. Parentheses and call arguments start again at
 * parseOr. Errors leave through fail, which throws, and nothing resets position_ or nesting_, so
 * an instance serves for one call of parse.
 */
#include "DeckEngine/Language/ExpressionParser.h"

#include "Text/Unicode.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// Decodes the first UTF-8 code point of a character. Empty input gives 0; a stray continuation
// byte, or a character shorter than its lead byte announces, gives U+FFFD.
char32_t firstScalar(std::string_view character) {
    auto byte = [&character](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    if (character.empty()) {
        return 0;
    }
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || character.size() < length) {
        return 0xFFFD;
    }
    // The shift leaves just the payload bits of the lead byte. For the bytes C3 A9, length is 2
    // and the mask 0x1F, so 3 remains; the loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    return scalar;
}

// Digits count here although parsePrimary reads a leading digit as a number, so a name after a dot
// may start with one: "list.0" is a path of "list" and "0".
bool isNameCharacter(char32_t c) {
    return c == '_' || text::isAlphabetic(c) || text::isNumeric(c);
}

// A decimal number as the C locale reads it, without an exponent: "-"? digits with at most
// one "." and at least one digit.
std::optional<double> readDecimal(const std::string& run) {
    std::string_view digits = run;
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    int points = 0;
    int digitCount = 0;
    // from_chars reports overflow and underflow with the same error, so this tells them apart: a 1
    // followed by 400 zeros becomes infinity, while "0." with 400 zeros and a 1 becomes zero.
    bool nonZeroBeforePoint = false;
    for (char c : digits) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digitCount;
            nonZeroBeforePoint = nonZeroBeforePoint || (c != '0' && points == 0);
        } else {
            return std::nullopt;
        }
    }
    // Refuses "1.2.3", "." and a lone "-", but lets "5." and ".5" through.
    if (points > 1 || digitCount == 0) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero, as strtod does.
        double magnitude = nonZeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc() || end != run.data() + run.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// characters_ holds views into the text, so the text must outlive the parser. firstScalars_ runs
// parallel to it, index for index.
ExpressionParser::ExpressionParser(std::string_view text) : characters_(text::graphemes(text)) {
    firstScalars_.reserve(characters_.size());
    for (std::string_view character : characters_) {
        firstScalars_.push_back(firstScalar(character));
    }
}

void ExpressionParser::fail(std::string message, std::size_t position) const {
    throw ExpressionError(std::move(message), position);
}

bool ExpressionParser::isCharacter(std::size_t index, std::string_view character) const {
    return index < characters_.size() && characters_[index] == character;
}

// Each byte of the token must equal a whole character, so a "(" that carries a combining mark does
// not match. Nothing is consumed; the caller moves position_ on.
bool ExpressionParser::at(std::string_view token) const {
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (!isCharacter(position_ + i, token.substr(i, 1))) {
            return false;
        }
    }
    return true;
}

void ExpressionParser::skipWhitespace() {
    while (!atEnd() && text::isWhiteSpace(firstScalars_[position_])) {
        ++position_;
    }
}

std::string ExpressionParser::foundToken() const {
    if (atEnd()) {
        return "end";
    }
    return "'" + std::string(characters_[position_]) + "'";
}

// Guards the tree, where enter guards the recursion. A long "a || b || c" is built in a loop
// without nesting, yet each round puts the left side one level deeper, which enter would not
// notice.
Expression ExpressionParser::checked(Expression expression, std::size_t position) const {
    if (expression.depth() > Expression::maxDepth) {
        fail("too deeply nested", position);
    }
    return expression;
}

// Counts before the caller recurses, so a long run of "(" or "!" is refused before it can use up
// the stack. On success it must be paired with leave.
void ExpressionParser::enter(std::size_t position) {
    if (++nesting_ > Expression::maxDepth) {
        fail("too deeply nested", position);
    }
}

Expression ExpressionParser::parse() {
    Expression expression = parseOr();
    skipWhitespace();
    // A complete expression may be followed by nothing but whitespace: "a b" fails at b.
    if (!atEnd()) {
        fail("unexpected '" + std::string(characters_[position_]) + "'", position_);
    }
    return expression;
}

// Groups to the left, so "a || b || c" is (a || b) || c. The operands come from parseAnd, which
// makes "a || b && c" mean a || (b && c).
Expression ExpressionParser::parseOr() {
    Expression left = parseAnd();
    for (;;) {
        skipWhitespace();
        if (!at("||")) {
            return left;
        }
        std::size_t operatorPosition = position_;
        position_ += 2;
        Expression right = parseAnd();
        left =
            checked(Expression::disjunction(std::move(left), std::move(right)), operatorPosition);
    }
}

Expression ExpressionParser::parseAnd() {
    Expression left = parseNot();
    for (;;) {
        skipWhitespace();
        if (!at("&&")) {
            return left;
        }
        std::size_t operatorPosition = position_;
        position_ += 2;
        Expression right = parseNot();
        left =
            checked(Expression::conjunction(std::move(left), std::move(right)), operatorPosition);
    }
}

Expression ExpressionParser::parseNot() {
    skipWhitespace();
    // The operand goes down to parseComparison, so "!a == b" negates the whole comparison. A "!"
    // directly before "=" is not taken as a negation.
    if (at("!") && !isCharacter(position_ + 1, "=")) {
        std::size_t bang = position_;
        enter(bang);
        ++position_;
        Expression operand = parseNot();
        leave();
        return checked(Expression::negation(std::move(operand)), bang);
    }
    return parseComparison();
}

Expression ExpressionParser::parseComparison() {
    Expression left = parsePrimary();
    skipWhitespace();
    // The first match wins, so where one operator's text begins another's, the longer must come
    // first in allComparisons. There is no loop back for a second operator: "a == b == c" is left
    // at the second "==", which parse refuses.
    for (Expression::Comparison comparison : Expression::allComparisons) {
        std::string_view token = comparisonText(comparison);
        if (at(token)) {
            std::size_t operatorPosition = position_;
            position_ += token.size();
            // The right side is a primary, so a negation there needs parentheses: "a == (!b)".
            Expression right = parsePrimary();
            return checked(Expression::comparison(comparison, std::move(left), std::move(right)),
                           operatorPosition);
        }
    }
    return left;
}

Expression ExpressionParser::parsePrimary() {
    skipWhitespace();
    if (atEnd()) {
        fail("expected a value, found the end", characters_.size());
    }
    std::size_t start = position_;
    char32_t c = firstScalars_[position_];
    if (at("(")) {
        enter(start);
        ++position_;
        Expression inner = parseOr();
        skipWhitespace();
        if (!at(")")) {
            fail("expected ')', found " + foundToken(), position_);
        }
        ++position_;
        leave();
        // Parentheses add no node of their own, so the tree needs no depth check here.
        return inner;
    }
    if (at("'") || at("\"")) {
        return parseText();
    }
    // Tested before names, so "2nd" reads as the number 2 and parse then stops at the n.
    if (text::isNumeric(c) || at("-")) {
        return parseNumber();
    }
    if (c == '_' || text::isAlphabetic(c)) {
        std::string name = readName();
        // These three words are taken before a path or call is considered, so a path can't begin
        // with them, though "a.true" is a valid path.
        if (name == "true") {
            return Expression::literal(true);
        }
        if (name == "false") {
            return Expression::literal(false);
        }
        if (name == "null") {
            return Expression::literal(Value());
        }
        // Spaces may stand between the first name and "(" or ".", but not after a dot: "a. b"
        // fails at the space.
        skipWhitespace();
        if (at("(")) {
            auto function = functionFromText(name);
            if (!function) {
                fail("unknown function " + name +
                         ": there are any(list, condition) and count(list, condition)",
                     start);
            }
            return parseCall(*function, name, start);
        }
        std::vector<std::string> names{std::move(name)};
        while (at(".")) {
            ++position_;
            std::string next = readName();
            if (next.empty()) {
                fail("expected a name after '.'", position_);
            }
            names.push_back(std::move(next));
        }
        return Expression::path(std::move(names));
    }
    fail("unexpected '" + std::string(characters_[position_]) + "'", position_);
}

// Expects position_ on the "(" after the name. parseOr knows no "," operator, so it stops there by
// itself and the comma can separate the arguments.
Expression ExpressionParser::parseCall(Expression::Function function, const std::string& name,
                                       std::size_t start) {
    enter(start);
    ++position_; // "("
    Expression list = parseOr();
    skipWhitespace();
    if (!at(",")) {
        fail("expected ',' after " + name + "'s list", position_);
    }
    ++position_;
    Expression condition = parseOr();
    skipWhitespace();
    if (!at(")")) {
        fail("expected ')' to close " + name + "(", position_);
    }
    ++position_;
    leave();
    return checked(Expression::call(function, std::move(list), std::move(condition)), start);
}

Expression ExpressionParser::parseText() {
    std::string quote(characters_[position_]);
    ++position_;
    std::string text;
    while (!atEnd()) {
        if (at(quote)) {
            ++position_;
            return Expression::literal(std::move(text));
        }
        // A backslash makes the next character literal, so \' gives a quote and \n gives the
        // letter n, not a line break. As the very last character it is plain text, and the missing
        // quote is then reported.
        if (at("\\") && position_ + 1 < characters_.size()) {
            text += characters_[position_ + 1];
            position_ += 2;
            continue;
        }
        text += characters_[position_];
        ++position_;
    }
    fail("text that starts with " + quote + " needs a closing " + quote, characters_.size());
}

Expression ExpressionParser::parseNumber() {
    std::size_t start = position_;
    std::string run;
    if (at("-")) {
        run += '-';
        ++position_;
    }
    // Gathers generously and leaves the verdict to readDecimal, so "1.2.3" is reported as one bad
    // number at its start and not as a stray character in the middle.
    while (!atEnd() && (text::isNumeric(firstScalars_[position_]) || at("."))) {
        run += characters_[position_];
        ++position_;
    }
    auto number = readDecimal(run);
    if (!number) {
        fail("expected a number", start);
    }
    return Expression::literal(*number);
}

// Returns an empty name, without an error, when no name character is at the position; the path
// loop in parsePrimary checks for that.
std::string ExpressionParser::readName() {
    std::string name;
    while (!atEnd() && isNameCharacter(firstScalars_[position_])) {
        name += characters_[position_];
        ++position_;
    }
    return name;
}

} // namespace quorvane
