/*
 * Checks the JSON5 reader against pairs of files and against positions worked out by hand. A valid
 * file is parsed, rewritten by appendCanonical as one line of JSON and compared with the .json
 * file beside it; an invalid one must throw the message stored in its .error file. The remaining
 * tests cover positions, the parts of a fault and the nesting limit.
 */
#include "Json5/Json5Reader.h"

#include "DeckEngine/Language/Value.h"
#include "Json5/Json5TestFiles.h"
#include "Support/FileText.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using fixtures::filesIn;
using testing::fileText;

const fs::path folder = fs::path(QUORVANE_TEST_DATA) / "Json5" / "json5";

// Removes line ends at the end of the text, LF or CR LF, so that an expectation file may close
// with a newline. Other trailing spaces stay and count in the comparison.
std::string trimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

void appendQuoted(std::string& out, const std::string& text) {
    // Escaping is left to Value::jsonText, so the strings in the .json files have to be escaped
    // the way it does it.
    out += Value(text).jsonText();
}

// One-line JSON of a value, keys in the reader's order; NaN and infinities written as JSON5.
void appendCanonical(std::string& out, const Json5Value& value) {
    // The kind decides which accessor is dereferenced in each branch, so kind and content of a
    // value have to agree.
    switch (value.kind()) {
    case Json5Value::Kind::null:
        out += "null";
        break;
    case Json5Value::Kind::boolean:
        out += *value.ifBoolean() ? "true" : "false";
        break;
    case Json5Value::Kind::number: {
        double n = *value.ifNumber();
        if (std::isnan(n)) {
            out += "NaN";
        } else if (std::isinf(n)) {
            out += n < 0 ? "-Infinity" : "Infinity";
        } else {
            char buffer[64];
            // Writes the shortest text that reads back as the same double, at most 24 characters,
            // with no terminating zero. The .json files must use that form: 1.0 appears as 1, and
            // 1e5 as 1e+05, which is shorter than 100000.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
            out.append(buffer, result.ptr);
        }
        break;
    }
    case Json5Value::Kind::string:
        appendQuoted(out, *value.ifString());
        break;
    case Json5Value::Kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : *value.ifArray()) {
            out += first ? "" : ",";
            first = false;
            appendCanonical(out, element);
        }
        out += ']';
        break;
    }
    case Json5Value::Kind::object: {
        out += '{';
        bool first = true;
        for (const auto& member : *value.ifObject()) {
            out += first ? "" : ",";
            first = false;
            appendQuoted(out, member.key);
            out += ':';
            appendCanonical(out, member.value);
        }
        out += '}';
        break;
    }
    }
}

TEST(Json5Reader, ValidFilesReadAsTheirCanonicalJson) {
    auto files = filesIn(folder / "valid", ".json5");
    // Without this check an empty folder would let the test pass with nothing compared.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        // The extension is replaced on a copy, as `file` is still needed to read the JSON5 text
        // itself.
        std::string expected = trimmedLine(fileText(fs::path(file).replace_extension(".json")));
        try {
            std::string canonical;
            appendCanonical(canonical, parseJson5(fileText(file)));
            EXPECT_EQ(canonical, expected);
        } catch (const Json5Error& error) {
            ADD_FAILURE() << "refused: " << error.what();
        }
    }
}

TEST(Json5Reader, InvalidFilesAreRefusedWithALocatedFault) {
    auto files = filesIn(folder / "invalid", ".json5");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string expected = trimmedLine(fileText(fs::path(file).replace_extension(".error")));
        try {
            parseJson5(fileText(file));
            ADD_FAILURE() << "accepted";
        } catch (const Json5Error& error) {
            // The whole message is compared, so rewording a fault in the reader means updating the
            // .error files too.
            EXPECT_EQ(error.what(), expected);
        }
    }
}

TEST(Json5Reader, KeysAndValuesCarryTheirPositions) {
    // A byte-order mark (no column of its own), a CR LF line, a tab and two-byte characters before
    // the positions.
    std::string text = "\xEF\xBB\xBF{\r\n\t\xC3\xA9t\xC3\xA9: [1,\n  'x'],\n  /* c\n */ b: null }";
    Json5Value root = parseJson5(text);
    // A position is line, column and zero-based byte offset. The mark fills bytes 0 to 2 but no
    // column, so the brace is at 1, 1, 3.
    EXPECT_EQ(root.position(), (Json5Position{1, 1, 3}));
    const auto& members = *root.ifObject();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].keyPosition, (Json5Position{2, 2, 7}));
    const auto& list = members[0].value;
    // The tab and each accented letter count as one column, but each such letter takes two bytes:
    // the bracket is the seventh character of its line and byte 14 of the text.
    EXPECT_EQ(list.position(), (Json5Position{2, 7, 14}));
    EXPECT_EQ((*list.ifArray())[0].position(), (Json5Position{2, 8, 15}));
    EXPECT_EQ((*list.ifArray())[1].position(), (Json5Position{3, 3, 20}));
    EXPECT_EQ(members[1].key, "b");
    EXPECT_EQ(members[1].keyPosition, (Json5Position{5, 5, 37}));
    EXPECT_EQ(members[1].value.position(), (Json5Position{5, 8, 40}));
}

TEST(Json5Reader, FaultsKeepTheirTextAndPositionApart) {
    try {
        parseJson5("{\n  a: 1,\n  a: 2 }");
        FAIL() << "accepted";
    } catch (const Json5Error& error) {
        EXPECT_EQ(error.fault(), "duplicate key a");
        EXPECT_EQ(error.position(), (Json5Position{3, 3, 12}));
    }
}

TEST(Json5Reader, NestingLimitIsAnOption) {
    Json5Options shallow{2};
    // The list and the object inside it use up both levels; the inner list of the next text would
    // be a third.
    EXPECT_NO_THROW(parseJson5("[{ a: 1 }]", shallow));
    EXPECT_THROW(parseJson5("[{ a: [] }]", shallow), Json5Error);
    // The default depth holds a deck file with room to spare and refuses a runaway text.
    EXPECT_NO_THROW(parseJson5(std::string(128, '[') + std::string(128, ']')));
    // This text is never closed, so it is faulty at any limit. What matters is that it ends in a
    // Json5Error and not in an exhausted stack.
    EXPECT_THROW(parseJson5(std::string(100000, '[')), Json5Error);
}

} // namespace
} // namespace quorvane
