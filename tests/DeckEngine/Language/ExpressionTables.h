#pragma once

// Helpers of the expression and template tests: a compact text of an expression tree, and the
// rows of the tab-separated case tables beside the tests.
#include "DeckEngine/Language/Expression.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::testing {

// Paths as a.b, literals as JSON, comparisons in parentheses, the other nodes as functions:
// or(a, and(b, c)), not(x), any(list, (item > 1)).
inline std::string showExpression(const Expression& expression) {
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
            } else if constexpr (std::is_same_v<T, Expression::Not>) {
                return "not(" + showExpression(node.operand) + ")";
            } else if constexpr (std::is_same_v<T, Expression::And>) {
                return "and(" + showExpression(node.left) + ", " + showExpression(node.right) + ")";
            } else if constexpr (std::is_same_v<T, Expression::Or>) {
                return "or(" + showExpression(node.left) + ", " + showExpression(node.right) + ")";
            } else if constexpr (std::is_same_v<T, Expression::Compare>) {
                return "(" + showExpression(node.left) + " " +
                       std::string(comparisonText(node.comparison)) + " " +
                       showExpression(node.right) + ")";
            } else {
                return std::string(functionText(node.function)) + "(" + showExpression(node.list) +
                       ", " + showExpression(node.condition) + ")";
            }
        },
        expression.node());
}

struct TableRow {
    int line;
    std::vector<std::string> fields;
};

// The rows of tests/DeckEngine/<name>: tab-separated fields, "#" starting a comment line. A
// field wrapped in backquotes is the text between them (blanks at the ends, the empty text).
inline std::vector<TableRow> readTable(const std::string& name) {
    std::ifstream file(std::string(QUORVANE_TEST_DATA) + "/DeckEngine/Language/" + name);
    EXPECT_TRUE(file) << name;
    std::vector<TableRow> rows;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        TableRow row{number, {}};
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            if (field.size() >= 2 && field.front() == '`' && field.back() == '`') {
                field = field.substr(1, field.size() - 2);
            }
            row.fields.push_back(field);
        }
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << name;
    return rows;
}

} // namespace quorvane::testing
