#pragma once

#include "DeckEngine/Language/ExpressionError.h"
#include "DeckEngine/Language/Value.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// A condition or placeholder of the deck file: an immutable tree whose nodes may be shared.
// Parsed expressions are at most `maxDepth` nodes deep, so walking them never exhausts the
// stack.
class Expression {
public:
    enum class Comparison { equal, notEqual, lessOrEqual, greaterOrEqual, less, greater };
    enum class Function { any, count };

    // The comparisons in the order the parser tries them.
    static constexpr std::array<Comparison, 6> allComparisons{
        Comparison::equal,          Comparison::notEqual, Comparison::lessOrEqual,
        Comparison::greaterOrEqual, Comparison::less,     Comparison::greater};

    // What an expression is evaluated in: the root object of names a path may start with,
    // and the element a repeated key stands for (or the element under test in any/count).
    struct Scope {
        Value root;
        std::optional<Value> item;
    };

    struct Literal;
    struct Path;
    struct Not;
    struct And;
    struct Or;
    struct Compare;
    struct Call;
    using Node = std::variant<Literal, Path, Not, And, Or, Compare, Call>;

    // The deepest tree (and the deepest nesting of parentheses, calls and "!") that parsing
    // accepts; deeper input fails with "too deeply nested".
    static constexpr int maxDepth = 256;

    // Parses an expression; throws ExpressionError with the message and character offset.
    static Expression parse(std::string_view text);

    static Expression literal(Value value);
    static Expression path(std::vector<std::string> names);
    static Expression negation(Expression operand);
    static Expression conjunction(Expression left, Expression right);
    static Expression disjunction(Expression left, Expression right);
    static Expression comparison(Comparison comparison, Expression left, Expression right);
    static Expression call(Function function, Expression list, Expression condition);

    const Node& node() const;
    // The number of nodes on the longest path from this node down, this one included.
    int depth() const;

    // Never fails: missing members, wrong kinds and non-lists give null, false or 0.
    Value evaluate(const Scope& scope) const;
    // The root names the expression reads ("item" included when it reads the outer item).
    std::set<std::string> roots() const;

    bool operator==(const Expression& other) const;
    std::size_t hash() const;

private:
    struct Shared;
    explicit Expression(std::shared_ptr<const Shared> node) : node_(std::move(node)) {}
    static Expression make(Node node, int depth);

    std::shared_ptr<const Shared> node_;
};

struct Expression::Literal {
    Value value;
};
struct Expression::Path {
    std::vector<std::string> names; // one or more
};
struct Expression::Not {
    Expression operand;
};
struct Expression::And {
    Expression left;
    Expression right;
};
struct Expression::Or {
    Expression left;
    Expression right;
};
struct Expression::Compare {
    Comparison comparison;
    Expression left;
    Expression right;
};
struct Expression::Call {
    Function function;
    Expression list;
    Expression condition;
};

// The operator text of a comparison ("==", "!=", "<=", ">=", "<", ">") and back.
std::string_view comparisonText(Expression::Comparison comparison);
std::optional<Expression::Comparison> comparisonFromText(std::string_view text);

// "any" and "count", and back.
std::string_view functionText(Expression::Function function);
std::optional<Expression::Function> functionFromText(std::string_view text);

} // namespace quorvane

template <> struct std::hash<quorvane::Expression> {
    std::size_t operator()(const quorvane::Expression& expression) const {
        return expression.hash();
    }
};
