/*
 * Checks how template text is split into literal text and `{...}` placeholders, and what the
 * result gives when it is evaluated against a scope. The table test sends each row's text through
 * `outcome`, which flattens the parsed parts, or the parse error, into one line that can be
 * compared with the row's second field. The other tests call the template directly for rendering,
 * root names, equality and hashing, and the error for deep nesting. The tests share no state, so
 * they can run in any order.
 */
#include "DeckEngine/Language/Template.h"

#include "DeckEngine/Language/ExpressionTables.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::showExpression;

// Literals are shown as quoted JSON text, so spaces and line breaks in them stay visible, and
// placeholders are shown in braces. An error becomes `! message @ position`.
std::string outcome(const std::string& text) {
    try {
        Template parsed = Template::parse(text);
        if (parsed.parts().empty()) {
            return "none";
        }
        std::string out;
        for (const Template::Part& part : parsed.parts()) {
            // Each part adds at least its quotes or braces, so `out` is empty only before the
            // first part.
            out += out.empty() ? "" : " | ";
            if (const std::string* literal = std::get_if<std::string>(&part)) {
                out += Value(*literal).jsonText();
            } else {
                out += "{" + showExpression(std::get<Expression>(part)) + "}";
            }
        }
        return out;
    } catch (const ExpressionError& error) {
        // Offsets count from 0 and the table counts from 1.
        return "! " + error.message() + " @ " + std::to_string(error.offset() + 1);
    }
}

TEST(TemplateTest, ParsesTheCasesOfTheTable) {
    for (const testing::TableRow& row : testing::readTable("templates.tsv")) {
        // Stops the test here, since a shorter row has no `fields[1]` to read below.
        ASSERT_EQ(row.fields.size(), 2u) << "templates.tsv:" << row.line;
        EXPECT_EQ(outcome(row.fields[0]), row.fields[1])
            << "templates.tsv:" << row.line << ": " << row.fields[0];
    }
}

TEST(TemplateTest, RendersValuesAsText) {
    struct Case {
        Value x;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "<3>"},
        {2.5, "<2.5>"},
        {Value(Value::Array{1}), "<>"},
        {Value(Value::Object{{"a", 1}}), "<>"},
        {Value(), "<>"},
        {true, "<true>"},
        {"t", "<t>"},
    };
    Template angle = Template::parse("<{x}>");
    Template bare = Template::parse("{x}");
    for (const Case& c : cases) {
        Expression::Scope scope{Value(Value::Object{{"x", c.x}}), std::nullopt};
        EXPECT_EQ(angle.text(scope), c.text);
        EXPECT_EQ(angle.evaluate(scope), Value(c.text));
        EXPECT_EQ(bare.evaluate(scope), c.x) << "a lone placeholder gives the value itself";
    }
}

TEST(TemplateTest, EvaluatesAndRendersInTheScope) {
    Expression::Scope scope{Value::parseJson(R"({"w": {"title": "Main", "n": 2}})"),
                            Value::parseJson(R"({"name": "it"})")};
    // In `{{{w.n == 2}}}` the doubled braces stand for literal ones and the inner pair is a
    // placeholder, hence `{true}`. `missing.x` finds nothing and renders as empty text.
    Template t = Template::parse("{w.title}: {item.name} {{{w.n == 2}}} {missing.x}.");
    EXPECT_EQ(t.text(scope), "Main: it {true} .");
    // Roots come from the text, not from the scope: `missing` is listed though no value has that
    // name.
    EXPECT_EQ(t.roots(), (std::set<std::string>{"w", "item", "missing"}));

    Template empty = Template::parse("");
    EXPECT_EQ(empty.text(scope), "");
    EXPECT_EQ(empty.evaluate(scope), Value(""));
    EXPECT_TRUE(empty.roots().empty());
    EXPECT_EQ(Template::parse("{{x}}").evaluate(scope), Value("{x}"));
}

TEST(TemplateTest, EqualityAndConstants) {
    EXPECT_EQ(Template::parse("a{x}b"), Template::parse("a{ x }b"));
    EXPECT_EQ(Template::parse("a{x}b").hash(), Template::parse("a{ x }b").hash());
    EXPECT_FALSE(Template::parse("a{x}") == Template::parse("a{y}"));
    EXPECT_FALSE(Template::parse("{x}") == Template::parse("{{x}}"));
    EXPECT_EQ(Template::constant("home"), Template::parse("home"));
    EXPECT_DEATH(Template::constant("{"), "needs a closing");
}

TEST(TemplateTest, DeepPlaceholderIsALocatedError) {
    std::string text = "ab{" + std::string(5000, '(') + "x" + std::string(5000, ')') + "}";
    try {
        Template::parse(text);
        FAIL() << "parsed";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), "too deeply nested");
        // The offset counts from the start of the whole template: 3 for `ab{`, then `maxDepth`
        // accepted parentheses, so it points at the first one too many.
        EXPECT_EQ(error.offset(), 3u + Expression::maxDepth);
    }
}

} // namespace
} // namespace quorvane
