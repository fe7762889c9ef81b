/*
 * Checks that Json5Decoder reads typed values out of a parsed JSON5 tree and that its errors say
 * where and why a read failed. Each test parses a short text with parseJson5, wraps the root in a
 * decoder and steps down through `required`, `element` or `member`. The path gathered on the way
 * turns up in the error text and in codingPath.
 */
#include "Json5/Json5Decoder.h"

#include "Json5/Json5Reader.h"

#include <functional>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Kind = Json5DecodingError::Kind;

// One failing read: `read` must throw a Json5DecodingError when run on the decoded `text`, and the
// error must carry this kind and this exact message.
struct Case {
    const char* text;
    std::function<void(const Json5Decoder&)> read;
    Kind kind;
    const char* problem;
};

TEST(Json5Decoder, ErrorsNameTheirPathKindAndPosition) {
    // The position is that of the offending value, not of its key: in the first row the 5 stands
    // in column 28, its key in column 21. A missing key has no value to point at, so its message
    // ends without a position, and so does the one made by dataCorruptedAt.
    const Case cases[] = {
        {"{ pages: { home: [{ title: 5 }] } }",
         [](const Json5Decoder& d) {
             d.required("pages").required("home").element(0).required("title").string();
         },
         Kind::typeMismatch,
         "pages.home[0].title: expected a text, found a number at line 1, column 28"},
        {"{ new: null }", [](const Json5Decoder& d) { d.required("new").string(); },
         Kind::valueMissing, "new: expected a text, found null at line 1, column 8"},
        {"{ pages: { home: [{}] } }",
         [](const Json5Decoder& d) {
             d.required("pages").required("home").element(0).required("when");
         },
         Kind::keyMissing, "pages.home[0]: missing when"},
        // A name with a dot is written as it stands.
        {"{ press: [{ 'rex.focus': [] }] }",
         [](const Json5Decoder& d) {
             d.required("press").element(0).required("rex.focus").string();
         },
         Kind::typeMismatch,
         "press[0].rex.focus: expected a text, found a list at line 1, column 26"},
        {"{ layout: { columns: 8.5 } }",
         [](const Json5Decoder& d) { d.required("layout").required("columns").integer(); },
         Kind::dataCorrupted,
         "layout.columns: expected a whole number, found 8.5 at line 1, column 22"},
        {"{ layout: { gap: 1 } }",
         [](const Json5Decoder& d) {
             throw d.required("layout").dataCorruptedAt(
                 "gap", "unknown setting: a grid has columns, rows");
         },
         Kind::dataCorrupted, "layout.gap: unknown setting: a grid has columns, rows"},
        // At the root the message stands alone.
        {"[]", [](const Json5Decoder& d) { d.object(); }, Kind::typeMismatch,
         "expected an object, found a list at line 1, column 1"},
        {"{ a: true }", [](const Json5Decoder& d) { d.required("a").number(); }, Kind::typeMismatch,
         "a: expected a number, found true or false at line 1, column 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Json5Value root = parseJson5(c.text);
        try {
            c.read(Json5Decoder(root));
            // Reached only when the read returned without throwing. It records a failure without
            // leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const Json5DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.problemText(), c.problem);
        }
    }
}

TEST(Json5Decoder, ReadsValuesAndOptionalMembers) {
    Json5Value root = parseJson5("{ n: -3, t: 'x', f: false, list: [1, 2], gone: null }");
    Json5Decoder d(root);
    EXPECT_EQ(d.required("n").integer(), -3);
    EXPECT_EQ(d.required("t").string(), "x");
    EXPECT_FALSE(d.required("f").boolean());
    EXPECT_EQ(d.required("list").count(), 2u);
    EXPECT_EQ(d.required("list").element(1).number(), 2);
    // `member` tells an absent key from one set to null: the first gives no decoder, the second a
    // decoder whose isNull is true.
    EXPECT_FALSE(d.member("absent").has_value());
    ASSERT_TRUE(d.member("gone").has_value());
    EXPECT_TRUE(d.member("gone")->isNull());
    // Steps into objects are stored as strings and steps into lists as zero-based indexes, so the
    // second item of list is {"list", 1}.
    EXPECT_EQ(d.required("list").element(1).codingPath(),
              (Json5CodingPath{std::string("list"), std::size_t{1}}));
}

TEST(Json5Decoder, TextThatIsNotJson5BecomesTheReadersFault) {
    try {
        parseJson5("{ a: }");
        FAIL() << "accepted";
    } catch (const Json5Error& fault) {
        // The text failed before any decoding began, so there is no path to put in front, and the
        // message is the reader's own fault with its position.
        auto error = Json5DecodingError::notJson5(fault);
        EXPECT_EQ(error.kind(), Kind::dataCorrupted);
        EXPECT_EQ(error.problemText(), "expected a value, found \"}\" at line 1, column 6");
    }
}

} // namespace
} // namespace quorvane
