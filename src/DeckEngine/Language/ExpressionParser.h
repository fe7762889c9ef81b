#pragma once

#include "DeckEngine/Language/Expression.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Reads one expression, character (grapheme cluster) by character; positions in errors count
// characters from 0. Used through Expression::parse.
class ExpressionParser {
public:
    explicit ExpressionParser(std::string_view text);

    // The whole text as one expression; throws ExpressionError.
    Expression parse();

private:
    Expression parseOr();
    Expression parseAnd();
    Expression parseNot();
    Expression parseComparison();
    Expression parsePrimary();
    Expression parseCall(Expression::Function function, const std::string& name, std::size_t start);
    Expression parseText();
    Expression parseNumber();
    std::string readName();

    bool atEnd() const { return position_ >= characters_.size(); }
    bool isCharacter(std::size_t index, std::string_view character) const;
    // Whether the characters at the position spell the ASCII token.
    bool at(std::string_view token) const;
    void skipWhitespace();
    std::string foundToken() const;
    // Fails when the tree or the nesting would grow deeper than Expression::maxDepth.
    Expression checked(Expression expression, std::size_t position) const;
    void enter(std::size_t position);
    void leave() { --nesting_; }

    [[noreturn]] void fail(std::string message, std::size_t position) const;

    std::vector<std::string_view> characters_;
    std::vector<char32_t> firstScalars_;
    std::size_t position_ = 0;
    int nesting_ = 0;
};

} // namespace quorvane
