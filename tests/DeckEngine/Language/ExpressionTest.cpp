/*
 * Checks how expressions are parsed, evaluated, compared and limited in depth. Two tab-separated
 * tables hold the bulk of the syntax and evaluation cases, and a failure names its table line.
 * Cases that need sets of roots, hashes or generated text are written in code. The last two tests
 * use input nested thousands of levels deep, first in the expression and then in the values it
 * reads.
 */
#include "DeckEngine/Language/Expression.h"

#include "DeckEngine/Language/ExpressionTables.h"

#include <gtest/gtest.h>
#include <limits>

namespace quorvane {
namespace {

using testing::readTable;
using testing::showExpression;

// Turns a parse into one string, so that trees and errors fit the same table column. A failure
// reads "! message @ position", where the position counts from 1: an error at offset 4 shows as "@
// 5".
std::string outcome(const std::string& text) {
    try {
        return showExpression(Expression::parse(text));
    } catch (const ExpressionError& error) {
        std::string shown = error.message() + " @ " + std::to_string(error.offset() + 1);
        // Also holds what() to its own wording. A mismatch returns a different text, so the table
        // comparison fails and shows what() in full.
        if (error.what() !=
            error.message() + " at character " + std::to_string(error.offset() + 1)) {
            return "bad error text: " + std::string(error.what());
        }
        return "! " + shown;
    }
}

TEST(ExpressionTest, ParsesTheCasesOfTheTable) {
    for (const testing::TableRow& row : readTable("expressions.tsv")) {
        // This must be an assertion that stops the test, since fields[1] is read next and a short
        // row does not have it.
        ASSERT_EQ(row.fields.size(), 2u) << "expressions.tsv:" << row.line;
        EXPECT_EQ(outcome(row.fields[0]), row.fields[1])
            << "expressions.tsv:" << row.line << ": " << row.fields[0];
    }
}

Value testRoot() {
    Value root = Value::parseJson(R"({
        "x": "1", "n": 3, "list": [10, 20, 30], "empty": [], "t": true, "f": false, "s": "",
        "obj": {}, "people": ["Zoe\u0308"], "caf\u00e9": "yes",
        "workspaces": [{"title": "a", "status": "blocked"}, {"title": "b", "status": "idle"},
                       {"title": "c", "status": "blocked"}]})");
    // JSON cannot express NaN, so it is added after parsing.
    root.setMember("nan", std::numeric_limits<double>::quiet_NaN());
    return root;
}

TEST(ExpressionTest, EvaluatesTheCasesOfTheTable) {
    Expression::Scope scope{testRoot(), std::nullopt};
    for (const testing::TableRow& row : readTable("evaluations.tsv")) {
        ASSERT_GE(row.fields.size(), 2u) << "evaluations.tsv:" << row.line;
        // A fresh copy for the row keeps an item set by one row from leaking into the next. The
        // optional third column is the item as JSON.
        Expression::Scope withItem = scope;
        if (row.fields.size() > 2) {
            withItem.item = Value::parseJson(row.fields[2]);
        }
        Value expected = Value::parseJson(row.fields[1]);
        Value actual;
        try {
            actual = Expression::parse(row.fields[0]).evaluate(withItem);
        } catch (const ExpressionError& error) {
            ADD_FAILURE() << "evaluations.tsv:" << row.line << ": " << error.what();
            // There is no value to compare after a parse or evaluation error, but the remaining
            // rows still run.
            continue;
        }
        EXPECT_EQ(actual, expected) << "evaluations.tsv:" << row.line << ": " << row.fields[0]
                                    << " gave " << actual.jsonText();
    }
}

TEST(ExpressionTest, Roots) {
    using Set = std::set<std::string>;
    struct Case {
        const char* text;
        Set roots;
    };
    // A root is the first name of a path; literals add none. Inside the condition of any or count,
    // item is bound and left out, but in the list it still refers to the outer scope. So
    // count(item.list, item.x > 1) gives item because of its list, while in any(a, any(item, item
    // == b)) the inner list lies within the outer condition and item disappears.
    const Case cases[] = {
        {"any(workspaces, item.status == tmux.x)", {"workspaces", "tmux"}},
        {"item.x", {"item"}},
        {"1 < 2", {}},
        {"count(item.list, item.x > 1)", {"item"}},
        {"!a || b.c && count(d, e)", {"a", "b", "d", "e"}},
        {"any(a, any(item, item == b))", {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expression::parse(c.text).roots(), c.roots) << c.text;
    }
}

TEST(ExpressionTest, EqualityAndHashFollowTheTree) {
    auto same = [](const char* a, const char* b) {
        Expression x = Expression::parse(a);
        Expression y = Expression::parse(b);
        // Equal trees must also hash alike. The unequal pairs below are compared without their
        // hashes, because different trees may share one.
        return x == y && x.hash() == y.hash();
    };
    EXPECT_TRUE(same("a.b == 'x'", " a.b=='x' "));
    EXPECT_TRUE(same("(a && b)", "a && b"));
    // The composed and the decomposed spelling of the same letter count as equal, in the hash as
    // well.
    EXPECT_TRUE(same("x == 'caf\u00e9'", "x == 'cafe\u0301'"));
    EXPECT_FALSE(Expression::parse("a < b") == Expression::parse("a <= b"));
    EXPECT_FALSE(Expression::parse("any(a, b)") == Expression::parse("count(a, b)"));
    EXPECT_FALSE(Expression::parse("a && b") == Expression::parse("a || b"));
    EXPECT_FALSE(Expression::parse("1") == Expression::parse("'1'"));
    EXPECT_FALSE(Expression::parse("a.b") == Expression::parse("a.c"));
}

TEST(ExpressionTest, OperatorAndFunctionNames) {
    for (Expression::Comparison c : Expression::allComparisons) {
        EXPECT_EQ(comparisonFromText(comparisonText(c)), c);
    }
    EXPECT_EQ(comparisonFromText("="), std::nullopt);
    EXPECT_EQ(functionFromText("any"), Expression::Function::any);
    EXPECT_EQ(functionFromText("count"), Expression::Function::count);
    EXPECT_EQ(functionFromText("all"), std::nullopt);
}

// Deep input fails at the character where it becomes too deep, never by exhausting the stack.
TEST(ExpressionTest, DeepNestingIsALocatedError) {
    const std::size_t limit = Expression::maxDepth;
    struct Case {
        std::string text;
        std::size_t offset;
    };
    std::string chain = "a";
    for (int i = 0; i < 5000; ++i) {
        chain += "||a";
    }
    std::string andChain = "a";
    for (int i = 0; i < 5000; ++i) {
        andChain += " && a";
    }
    // Offsets count from 0. After limit parentheses or bangs the next one is refused, at offset
    // limit; a call "any(a," takes 6 characters, hence limit * 6. In the "||" chain the first
    // operator is at 1 and they are 3 apart, so with a limit of 256 the error is at 1 + 3 * 255 =
    // 766. With " && a" the first is at 2 and the step is 5, which gives 1277.
    const Case cases[] = {
        {std::string(10000, '(') + "a" + std::string(10000, ')'), limit},
        {std::string(10000, '!') + "a", limit},
        {[] {
             std::string calls;
             for (int i = 0; i < 3000; ++i) {
                 // The calls are left unclosed, so the depth error has to come before the end of
                 // the text is noticed.
                 calls += "any(a,";
             }
             return calls;
         }(),
         limit * 6},
        // The chain a||a||... folds to the left: the tree becomes too deep at its 256th "||".
        {chain, 1 + 3 * (limit - 1)},
        {andChain, 2 + 5 * (limit - 1)},
    };
    for (const Case& c : cases) {
        try {
            Expression::parse(c.text);
            ADD_FAILURE() << "parsed " << c.text.substr(0, 20);
        } catch (const ExpressionError& error) {
            EXPECT_EQ(error.message(), "too deeply nested") << c.text.substr(0, 20);
            EXPECT_EQ(error.offset(), c.offset) << c.text.substr(0, 20);
        }
    }
    // Just inside the limit still parses and evaluates.
    std::string inside = std::string(limit - 1, '(') + "a" + std::string(limit - 1, ')');
    EXPECT_EQ(Expression::parse(inside), Expression::parse("a"));
    // A limit of 256 leaves 255 negations, an odd number, so true comes out as false. An odd limit
    // would flip the expected value.
    std::string bangs = std::string(limit - 1, '!') + "a";
    Expression::Scope scope{Value(Value::Object{{"a", true}}), std::nullopt};
    EXPECT_EQ(Expression::parse(bangs).evaluate(scope), Value(false));
}

TEST(ExpressionTest, EvaluatesDeeplyNestedValues) {
    // Expression::maxDepth does not limit data, so values this deep must be compared, walked and
    // destroyed without exhausting the stack.
    constexpr int depth = 100000;
    auto nested = [] {
        Value deep(1);
        for (int i = 0; i < depth; ++i) {
            deep = Value(Value::Array{std::move(deep)});
        }
        return deep;
    };
    Value root(Value::Object{{"a", nested()}, {"b", nested()}});
    Expression::Scope scope{root, std::nullopt};
    EXPECT_EQ(Expression::parse("a == b").evaluate(scope), Value(true));
    // A digit in a path picks an array element and count gives the array's length, which is 1 at
    // each level of this nest.
    EXPECT_EQ(Expression::parse("a.0.0.0.count").evaluate(scope), Value(1));
    // The list a has one element, equal to b.0 because both nests are built alike, so the count is
    // 1.
    EXPECT_EQ(Expression::parse("count(a, item == b.0)").evaluate(scope), Value(1));
}

} // namespace
} // namespace quorvane
