/*
 * Checks template parsing and rendering with its own reader for the table file and its own printer
 * for expressions. Each table line is split into a template text and an expected outcome;
 * `outcome` parses the text and uses `showExpression` to print the placeholders in a form that
 * shows how they were grouped. The remaining tests evaluate parsed templates against small scopes
 * and compare templates with each other.
 */
#include "DeckEngine/Language/Template.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quorvane {
namespace {

// Prints a literal as JSON, a path as its names joined by dots, and a comparison in parentheses
// with both sides printed by the same function, so nesting shows. Other kinds of node print as
// `?`, which means a table row can't tell them apart.
std::string showExpression(const Expression& expression) {
    return std::visit(
        [](const auto& node) -> std::string {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expression::Literal>) {
                return node.value.jsonText();
            } else if constexpr (std::is_same_v<T, Expression::Path>) {
                std::string out;
                for (const std::string& name : node.names) {
                    out += (out.empty() ? "" : ".") + name;
                }
                return out;
            } else if constexpr (std::is_same_v<T, Expression::Compare>) {
                return "(" + showExpression(node.left) + " " +
                       std::string(comparisonText(node.comparison)) + " " +
                       showExpression(node.right) + ")";
            } else {
                return "?";
            }
        },
        expression.node());
}

// A template with no parts gives `none`, which can't be mistaken for an empty literal, as that
// would print as `""`. For `a{x}b` the result is `"a" | {x} | "b"`.
std::string outcome(const std::string& text) {
    try {
        Template parsed = Template::parse(text);
        if (parsed.parts().empty()) {
            return "none";
        }
        std::string out;
        for (const Template::Part& part : parsed.parts()) {
            out += out.empty() ? "" : " | ";
            if (const std::string* literal = std::get_if<std::string>(&part)) {
                out += Value(*literal).jsonText();
            } else {
                out += "{" + showExpression(std::get<Expression>(part)) + "}";
            }
        }
        return out;
    } catch (const ExpressionError& error) {
        return "! " + error.message() + " @ " + std::to_string(error.offset() + 1);
    }
}

TEST(TemplateTest, ParsesTheCasesOfTheTable) {
    std::ifstream file(std::string(QUORVANE_TEST_DATA) + "/DeckEngine/templates.tsv");
    ASSERT_TRUE(file);
    std::string line;
    int number = 0;
    int cases = 0;
    while (std::getline(file, line)) {
        // Counted before the skip, so failure messages give the real line in the file, comments
        // and blank lines included.
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first tab divides the line, so the expected outcome may contain tabs but the
        // template text may not.
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << "templates.tsv:" << number;
        std::string text = line.substr(0, tab);
        // Backticks around the text are dropped. They let a row hold an empty text, written as two
        // backticks, or one that starts with `#`, which would otherwise be skipped as a comment. A
        // single backtick is shorter than 2 and stays as it is.
        if (text.size() >= 2 && text.front() == '`' && text.back() == '`') {
            text = text.substr(1, text.size() - 2);
        }
        EXPECT_EQ(outcome(text), line.substr(tab + 1))
            << "templates.tsv:" << number << ": " << text;
        ++cases;
    }
    // A table without any usable row would otherwise pass without testing anything.
    EXPECT_GT(cases, 0);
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
        // The scope's first value holds the named variables. The second, read through `item`, is
        // absent here.
        Expression::Scope scope{Value(Value::Object{{"x", c.x}}), std::nullopt};
        EXPECT_EQ(angle.text(scope), c.text);
        EXPECT_EQ(angle.evaluate(scope), Value(c.text));
        // With text around it, 3.0 becomes the text `<3>`; alone, it stays a number, and a list
        // stays a list instead of turning into empty text.
        EXPECT_EQ(bare.evaluate(scope), c.x) << "a lone placeholder gives the value itself";
    }
}

TEST(TemplateTest, EvaluatesAndRendersInTheScope) {
    Expression::Scope scope{Value::parseJson(R"({"w": {"title": "Main", "n": 2}})"),
                            Value::parseJson(R"({"name": "it"})")};
    Template t = Template::parse("{w.title}: {item.name} {{{w.n == 2}}} {missing.x}.");
    EXPECT_EQ(t.text(scope), "Main: it {true} .");
    EXPECT_EQ(t.roots(), (std::set<std::string>{"w", "item", "missing"}));

    Template empty = Template::parse("");
    EXPECT_EQ(empty.text(scope), "");
    // An empty template evaluates to an empty text, not to null.
    EXPECT_EQ(empty.evaluate(scope), Value(""));
    EXPECT_TRUE(empty.roots().empty());
    EXPECT_EQ(Template::parse("{{x}}").evaluate(scope), Value("{x}"));
}

TEST(TemplateTest, EqualityAndConstants) {
    EXPECT_EQ(Template::parse("a{x}b"), Template::parse("a{ x }b"));
    // Spaces inside the braces are not part of the parsed expression, so they affect neither
    // equality nor the hash.
    EXPECT_EQ(Template::parse("a{x}b").hash(), Template::parse("a{ x }b").hash());
    EXPECT_FALSE(Template::parse("a{x}") == Template::parse("a{y}"));
    EXPECT_FALSE(Template::parse("{x}") == Template::parse("{{x}}"));
    EXPECT_EQ(Template::constant("home"), Template::parse("home"));
    // `constant` ends the process on bad text where `parse` throws, so it suits only text fixed in
    // the code. The death test runs the call in a child process and looks for the message in its
    // error output.
    EXPECT_DEATH(Template::constant("{"), "needs a closing");
}

TEST(TemplateTest, DeepPlaceholderIsALocatedError) {
    // Deep enough that a parser without a limit could run out of stack. The limit has to turn this
    // into an ordinary error with a position.
    std::string text = "ab{" + std::string(5000, '(') + "x" + std::string(5000, ')') + "}";
    try {
        Template::parse(text);
        FAIL() << "parsed";
    } catch (const ExpressionError& error) {
        EXPECT_EQ(error.message(), "too deeply nested");
        EXPECT_EQ(error.offset(), 3u + Expression::maxDepth);
    }
}

} // namespace
} // namespace quorvane
