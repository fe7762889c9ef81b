/*
 * Checks the value types behind a parsed deck: what the constructor fills in, which differences
 * count in equality, how one Look is laid over another, and how a Flag is judged true or false.
 * Decks are built both directly and from JSON5 text through DeckFile::decode, so that two
 * spellings of one page can be compared. The tests share no state and can run in any order.
 */
#include "DeckEngine/Language/DeckFile.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

KeySpec titled(const std::string& title) {
    KeySpec key;
    key.look.title = Template::parse(title);
    return key;
}

TEST(DeckFileTest, ConstructorGivesMediumHapticsAndShowsElsewhere) {
    DeckFile deck(DeckLayout::grid(4, 3), {}, {{"home", Page({titled("a")})}});
    EXPECT_EQ(deck.haptics, DeckHaptics::medium);
    EXPECT_TRUE(deck.showElsewhere);
    EXPECT_TRUE(deck.pages.at("home").listed);
}

TEST(DeckFileTest, EqualityIgnoresHowAPageWasWrittenButNotTheReadyMadeKeys) {
    // A page written as a bare list decodes with listed true, one written as an object with keys
    // decodes with listed false. The decks still compare equal, so listed must stay out of
    // equality.
    auto listed = DeckFile::decode("{ pages: { home: [{ title: 'a' }] } }");
    auto object = DeckFile::decode("{ pages: { home: { keys: [{ title: 'a' }] } } }");
    EXPECT_TRUE(listed.pages.at("home").listed);
    EXPECT_FALSE(object.pages.at("home").listed);
    EXPECT_EQ(listed, object);

    auto withKeys = listed;
    withKeys.readyMade["w"] = ReadyMadeKey{titled("w"), "w.json5"};
    EXPECT_NE(withKeys, listed);
}

TEST(DeckFileTest, AbsentAndEmptyActionListsDiffer) {
    KeySpec absent;
    KeySpec empty;
    empty.press = std::vector<Action>{};
    EXPECT_NE(absent, empty);
}

TEST(DeckFileTest, ActionsCompareByCaseAndPayload) {
    Action plugin{Action::Plugin{"rex", "send", Template::parse("hi")}};
    Action noArgument{Action::Plugin{"rex", "send", std::nullopt}};
    Action run{Action::Run{{Template::parse("ls")}, 60}};
    Action longer{Action::Run{{Template::parse("ls")}, 300}};
    // The same Ok action sits in the first branch list here and in the second one below, so
    // equality has to respect which list an action is in.
    Action branch{Action::Conditional{Expression::parse("x"), {Action{Action::Ok{}}}, {}}};
    Action otherBranch{Action::Conditional{Expression::parse("x"), {}, {Action{Action::Ok{}}}}};
    EXPECT_NE(plugin, noArgument);
    EXPECT_NE(run, longer);
    EXPECT_NE(branch, otherBranch);
    EXPECT_EQ(branch,
              (Action{Action::Conditional{Expression::parse("x"), {Action{Action::Ok{}}}, {}}}));
    EXPECT_NE(Action{Action::Ok{}}, Action{Action::Alert{}});
}

TEST(LookTest, MergedTakesThisLooksFieldsOverTheBase) {
    Look base;
    base.title = Template::parse("base");
    base.label = Template::parse("L");
    base.dim = Flag::constant(true);
    Look own;
    own.accent = HexColor(0x112233);
    // The receiver wins and the argument fills the gaps: own has just an accent, so title, label
    // and dim come from base, while pulse, set in neither, stays unset.
    Look merged = own.merged(base);
    EXPECT_EQ(merged.title, base.title);
    EXPECT_EQ(merged.label, base.label);
    EXPECT_EQ(merged.dim, base.dim);
    EXPECT_EQ(merged.accent, HexColor(0x112233));
    EXPECT_FALSE(merged.pulse);

    own.title = Template::parse("own");
    EXPECT_EQ(own.merged(base).title, Template::parse("own"));
}

struct FlagCase {
    const char* tmpl;
    Value x;
    bool expected;
};

TEST(FlagTest, EvaluateJudgesALoneExpressionByValueAndOtherTemplatesByText) {
    // A template that is exactly one expression is judged by its value: 3 is true, -0.0 is false,
    // an empty array is false but an empty object is true. One more character switches to
    // comparing the rendered text with "true": "{x} " gives "true " and fails, while "t{x}" with
    // "rue" spells "true" and passes.
    const FlagCase cases[] = {
        {"true", nullptr, true},
        {"True", nullptr, false},
        {"yes", nullptr, false},
        {"", nullptr, false},
        {"{x}", 0, false},
        {"{x}", -0.0, false},
        {"{x}", 3, true},
        {"{x}", "true", true},
        {"{x}", "yes", false},
        {"{x}", true, true},
        {"{x}", false, false},
        {"{x}", Value::Array{}, false},
        {"{x}", Value::Array{1}, true},
        {"{x}", Value::Object{}, true},
        {"{x}", nullptr, false},
        {"{x} ", "true", false},
        {"{x}{x}", "true", false},
        {"t{x}", "rue", true},
    };
    for (const auto& c : cases) {
        Expression::Scope scope{Value(Value::Object{{"x", c.x}}), std::nullopt};
        EXPECT_EQ(Flag::of(Template::parse(c.tmpl)).evaluate(scope), c.expected)
            << c.tmpl << " with x = " << c.x.jsonText();
    }
    Expression::Scope empty{Value(Value::Object{}), std::nullopt};
    EXPECT_TRUE(Flag::constant(true).evaluate(empty));
    EXPECT_FALSE(Flag::constant(false).evaluate(empty));
}

TEST(DeckFileErrorTest, DescriptionJoinsProblemsByLineFeeds) {
    EXPECT_EQ(DeckFileError({"a", "b"}).description(), "a\nb");
    EXPECT_EQ(DeckFileError({}).description(), "");
    EXPECT_EQ(DeckFileError({"a", "b"}), DeckFileError({"a", "b"}));
    // The order of the problems is part of equality.
    EXPECT_FALSE(DeckFileError({"a", "b"}) == DeckFileError({"b", "a"}));
}

} // namespace
} // namespace quorvane
