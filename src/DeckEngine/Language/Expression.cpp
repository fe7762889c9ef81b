/*
 * Builds, evaluates, compares and hashes expression trees. The factory functions wrap a node and
 * its depth in one shared constant block, so copying an Expression shares its tree instead of
 * duplicating it. Evaluation recurses through the nodes with a Context and passes back Results
 * that point into the scope or the tree where they can; a value is copied out only at the end.
 * Evaluation, root collection, equality and hashing each branch on the node's type, so a new kind
 * of node has to be considered in all of them. The text functions at the end map operators and
 * function names to their enums and back.
 */
#include "DeckEngine/Language/Expression.h"

#include "DeckEngine/Language/ExpressionParser.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <functional>

namespace quorvane {

// Node's alternatives hold Expressions by value, so the type would contain itself without this
// pointer-held block, which is completed only here. The depth is stored at creation, so reading it
// walks nothing.
struct Expression::Shared {
    Node node;
    int depth;
};

namespace {

// Depends on the order of the calls: mixing a then b generally gives another result than b then a,
// which suits operands whose sides matter. Unsigned overflow just wraps.
std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The value of a node: a reference into the scope or the tree when one exists, so that
// reading paths copies nothing.
struct Result {
    // When set, it wins over `owned`, and what it points to must outlive the Result. When null,
    // `owned` is the value, and a default one stands for a missing member.
    const Value* ref = nullptr;
    Value owned;
    const Value& get() const { return ref ? *ref : owned; }
};

// Borrows the scope for one evaluation. `item` is null when there is no current element.
struct Context {
    const Value& root;
    const Value* item;
};

bool isWord(std::string_view name, std::string_view word) {
    return text::canonicallyEqual(name, word);
}

// Orders numbers and texts: -1, 0 or 1; none for pairs that have no order.
std::optional<int> order(const Value& left, const Value& right) {
    // The left side's kind decides which pairs are tried, so a number against a text ends here
    // without an order.
    if (auto a = left.number()) {
        if (auto b = right.number()) {
            return *a < *b ? -1 : (*a > *b ? 1 : 0); // NaN orders as equal
        }
        return std::nullopt;
    }
    if (const std::string* a = left.string()) {
        if (const std::string* b = right.string()) {
            return compareTexts(*a, *b);
        }
    }
    return std::nullopt;
}

// Equality is asked of any two values, but the other comparisons need two numbers or two texts.
// Without an order they are all false: 3 < "a" and 3 >= "a" both fail, so negating one doesn't
// give the other.
bool compare(Expression::Comparison comparison, const Value& left, const Value& right) {
    using C = Expression::Comparison;
    if (comparison == C::equal) {
        return left == right;
    }
    if (comparison == C::notEqual) {
        return !(left == right);
    }
    auto o = order(left, right);
    if (!o) {
        return false;
    }
    switch (comparison) {
    case C::less:
        return *o < 0;
    case C::greater:
        return *o > 0;
    case C::lessOrEqual:
        return *o <= 0;
    case C::greaterOrEqual:
        return *o >= 0;
    // Only equal and notEqual could arrive here, and both have returned above.
    default:
        return false;
    }
}

// Declared early because truthy and evaluateNode call each other.
Result evaluateNode(const Expression& expression, const Context& context);

bool truthy(const Expression& expression, const Context& context) {
    return evaluateNode(expression, context).get().isTruthy();
}

Result flag(bool value) {
    return Result{nullptr, Value(value)};
}

// Follows the names one by one from the root or the item, moving a pointer along. A missing member
// ends in null, not in an error.
Result evaluatePath(const Expression::Path& path, const Context& context) {
    Result result;
    auto step = [&result](const Value& from, std::string_view name) {
        // A list answers "count" with its size before any member lookup. The number exists nowhere
        // in the scope, so it goes into `owned` and `ref` is cleared; for a list of three, the
        // path continues from an owned 3.
        if (const Value::Array* elements = from.array(); elements && isWord(name, "count")) {
            result.owned = Value(static_cast<double>(elements->size()));
            result.ref = nullptr;
            return;
        }
        const Value* found = from.find(name);
        result.ref = found;
        if (!found) {
            result.owned = Value();
        }
    };
    // Needs at least one name, since front() of an empty vector is undefined.
    const std::string& first = path.names.front();
    // "item" is taken before the root is consulted, so a root member of that name can't be
    // reached. With no current item, `ref` stays null and the path gives null.
    if (first == "item") {
        result.ref = context.item;
    } else {
        step(context.root, first);
    }
    for (std::size_t i = 1; i < path.names.size(); ++i) {
        // With no reference there is nothing to step into: either a member was missing or the
        // previous step made a count.
        if (!result.ref) {
            if (result.owned.isNull()) {
                return result;
            }
            // A list's count: a number has no members.
            result.owned = Value();
            return result;
        }
        // `ref` points into the root or the item, never into `result.owned`, so the step may
        // overwrite `owned` while it reads from here.
        step(*result.ref, path.names[i]);
    }
    return result;
}

Result evaluateNode(const Expression& expression, const Context& context) {
    return std::visit(
        [&context](const auto& node) -> Result {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expression::Literal>) {
                // Points into the tree, which the expression being evaluated keeps alive.
                return Result{&node.value, {}};
            } else if constexpr (std::is_same_v<T, Expression::Path>) {
                return evaluatePath(node, context);
            } else if constexpr (std::is_same_v<T, Expression::Not>) {
                return flag(!truthy(node.operand, context));
            } else if constexpr (std::is_same_v<T, Expression::And>) {
                // Gives true or false, not the deciding operand's own value. The right side is
                // evaluated only when the left one is true.
                return flag(truthy(node.left, context) && truthy(node.right, context));
            } else if constexpr (std::is_same_v<T, Expression::Or>) {
                return flag(truthy(node.left, context) || truthy(node.right, context));
            } else if constexpr (std::is_same_v<T, Expression::Compare>) {
                Result left = evaluateNode(node.left, context);
                Result right = evaluateNode(node.right, context);
                return flag(compare(node.comparison, left.get(), right.get()));
            } else {
                // The list is evaluated with the outer item, so a nested call can go through a
                // list that belongs to the current element. `list` must stay in scope during the
                // loop, as `elements` may point into it.
                Result list = evaluateNode(node.list, context);
                const Value::Array* elements = list.get().array();
                std::size_t count = 0;
                // A value that isn't a list leaves the count at 0, which gives false for any and 0
                // for count.
                if (elements) {
                    for (const Value& element : *elements) {
                        // The element replaces the outer item while the condition runs; the root
                        // stays reachable. For elements 1, 5 and 7 with the condition item > 4,
                        // count gives 2, while any stops at 5.
                        Context inner{context.root, &element};
                        if (truthy(node.condition, inner)) {
                            ++count;
                            if (node.function == Expression::Function::any) {
                                break;
                            }
                        }
                    }
                }
                if (node.function == Expression::Function::any) {
                    return flag(count > 0);
                }
                return Result{nullptr, Value(static_cast<double>(count))};
            }
        },
        expression.node());
}

// Gathers the first name of every path without evaluating anything. Literals add nothing, and a
// kind of node without a branch here would be skipped silently.
void collectRoots(const Expression& expression, std::set<std::string>& roots) {
    std::visit(
        [&roots](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expression::Path>) {
                roots.insert(node.names.front());
            } else if constexpr (std::is_same_v<T, Expression::Not>) {
                collectRoots(node.operand, roots);
            } else if constexpr (std::is_same_v<T, Expression::And> ||
                                 std::is_same_v<T, Expression::Or> ||
                                 std::is_same_v<T, Expression::Compare>) {
                collectRoots(node.left, roots);
                collectRoots(node.right, roots);
            } else if constexpr (std::is_same_v<T, Expression::Call>) {
                collectRoots(node.list, roots);
                // Collected apart because "item" in the condition means the list's element, not
                // the outer item. Erasing it from this set alone keeps an "item" read elsewhere: a
                // list item.tabs with a condition reading item.busy and ready adds item and ready.
                std::set<std::string> inner;
                collectRoots(node.condition, inner);
                inner.erase("item");
                roots.insert(inner.begin(), inner.end());
            }
        },
        expression.node());
}

} // namespace

// The factories below all end here. The block is const, so a tree can be shared without one holder
// changing it for another.
Expression Expression::make(Node node, int depth) {
    return Expression(std::make_shared<const Shared>(Shared{std::move(node), depth}));
}

const Expression::Node& Expression::node() const {
    return node_->node;
}

int Expression::depth() const {
    return node_->depth;
}

Expression Expression::parse(std::string_view text) {
    return ExpressionParser(text).parse();
}

// A leaf counts as one node, hence depth 1.
Expression Expression::literal(Value value) {
    return make(Literal{std::move(value)}, 1);
}

// `names` must not be empty: evaluation and root collection both read its first entry.
Expression Expression::path(std::vector<std::string> names) {
    return make(Path{std::move(names)}, 1);
}

Expression Expression::negation(Expression operand) {
    // Read before the move, which leaves the operand without its block; depth() would then
    // dereference a null pointer. The other factories keep the same order.
    int depth = operand.depth() + 1;
    return make(Not{std::move(operand)}, depth);
}

Expression Expression::conjunction(Expression left, Expression right) {
    // One more than the deeper side: depths 1 and 3 give 4. The factories only record the depth
    // and don't compare it with maxDepth.
    int depth = std::max(left.depth(), right.depth()) + 1;
    return make(And{std::move(left), std::move(right)}, depth);
}

Expression Expression::disjunction(Expression left, Expression right) {
    int depth = std::max(left.depth(), right.depth()) + 1;
    return make(Or{std::move(left), std::move(right)}, depth);
}

Expression Expression::comparison(Comparison comparison, Expression left, Expression right) {
    int depth = std::max(left.depth(), right.depth()) + 1;
    return make(Compare{comparison, std::move(left), std::move(right)}, depth);
}

Expression Expression::call(Function function, Expression list, Expression condition) {
    int depth = std::max(list.depth(), condition.depth()) + 1;
    return make(Call{function, std::move(list), std::move(condition)}, depth);
}

// The context only borrows from `scope`, so a referenced result is copied before returning and the
// caller's value doesn't depend on the scope or the tree. An owned result is moved out.
Value Expression::evaluate(const Scope& scope) const {
    Context context{scope.root, scope.item ? &*scope.item : nullptr};
    Result result = evaluateNode(*this, context);
    return result.ref ? *result.ref : std::move(result.owned);
}

std::set<std::string> Expression::roots() const {
    std::set<std::string> roots;
    collectRoots(*this, roots);
    return roots;
}

// Compares structure, not identity, so trees built separately can be equal. Operand order counts:
// a && b differs from b && a unless a equals b.
bool Expression::operator==(const Expression& other) const {
    // Has to come first: std::get below throws when the other node holds a different kind.
    if (node_->node.index() != other.node_->node.index()) {
        return false;
    }
    return std::visit(
        [&other](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(other.node());
            if constexpr (std::is_same_v<T, Literal>) {
                return a.value == b.value;
            } else if constexpr (std::is_same_v<T, Path>) {
                return a.names == b.names;
            } else if constexpr (std::is_same_v<T, Not>) {
                return a.operand == b.operand;
            } else if constexpr (std::is_same_v<T, And> || std::is_same_v<T, Or>) {
                return a.left == b.left && a.right == b.right;
            } else if constexpr (std::is_same_v<T, Compare>) {
                return a.comparison == b.comparison && a.left == b.left && a.right == b.right;
            } else {
                return a.function == b.function && a.list == b.list && a.condition == b.condition;
            }
        },
        node_->node);
}

// Uses the same fields as operator==, so equal trees hash alike provided equal Values do; a field
// added to one belongs in the other. Starting from the kind's index sets And and Or with the same
// operands apart.
std::size_t Expression::hash() const {
    std::size_t seed = node_->node.index();
    std::visit(
        [&seed](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Literal>) {
                seed = mix(seed, a.value.hash());
            } else if constexpr (std::is_same_v<T, Path>) {
                for (const std::string& name : a.names) {
                    seed = mix(seed, std::hash<std::string>{}(name));
                }
            } else if constexpr (std::is_same_v<T, Not>) {
                seed = mix(seed, a.operand.hash());
            } else if constexpr (std::is_same_v<T, And> || std::is_same_v<T, Or>) {
                seed = mix(mix(seed, a.left.hash()), a.right.hash());
            } else if constexpr (std::is_same_v<T, Compare>) {
                seed = mix(seed, static_cast<std::size_t>(a.comparison));
                seed = mix(mix(seed, a.left.hash()), a.right.hash());
            } else {
                seed = mix(seed, static_cast<std::size_t>(a.function));
                seed = mix(mix(seed, a.list.hash()), a.condition.hash());
            }
        },
        node_->node);
    return seed;
}

std::string_view comparisonText(Expression::Comparison comparison) {
    switch (comparison) {
    case Expression::Comparison::equal:
        return "==";
    case Expression::Comparison::notEqual:
        return "!=";
    case Expression::Comparison::lessOrEqual:
        return "<=";
    case Expression::Comparison::greaterOrEqual:
        return ">=";
    case Expression::Comparison::less:
        return "<";
    case Expression::Comparison::greater:
        return ">";
    }
    // Reached only by a value outside the enum. With no default case in the switch, compilers can
    // warn when a new comparison lacks its text.
    return "";
}

// Searches through comparisonText, so the operator texts are written in one place. The whole text
// must match: "<=" gives lessOrEqual, while "<= " with a trailing space gives none.
std::optional<Expression::Comparison> comparisonFromText(std::string_view text) {
    for (Expression::Comparison comparison : Expression::allComparisons) {
        if (comparisonText(comparison) == text) {
            return comparison;
        }
    }
    return std::nullopt;
}

// Anything but any reads as "count", so a further function would need its own case here and in
// functionFromText.
std::string_view functionText(Expression::Function function) {
    return function == Expression::Function::any ? "any" : "count";
}

std::optional<Expression::Function> functionFromText(std::string_view text) {
    if (text == "any") {
        return Expression::Function::any;
    }
    if (text == "count") {
        return Expression::Function::count;
    }
    return std::nullopt;
}

} // namespace quorvane
