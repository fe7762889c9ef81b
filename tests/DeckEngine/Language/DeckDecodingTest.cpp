// What accepted deck texts decode to; refusals and their problem texts are the files under
// decks/.

#include "DeckEngine/Language/DeckDecoding.h"

#include "DeckEngine/Language/DeckFile.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The first press action of the home page's only key.
Action firstAction(const std::string& action) {
    // The action is pasted in as JSON5 source, so a string action must bring its own quotes.
    auto deck = DeckFile::decode("{ pages: { home: [{ press: [" + action + "] }] } }");
    // Both at() and value() throw when something is absent, so a missing key or action fails the
    // test instead of reading past the end.
    return deck.pages.at("home").keys.at(0).press.value().at(0);
}

Template tmpl(const char* text) {
    return Template::parse(text);
}

TEST(DeckDecodingTest, MinimalDeckTakesTheDefaults) {
    auto deck = DeckFile::decode("{ pages: { home: [] } }");
    EXPECT_EQ(deck.layout, DeckLayout::fit());
    EXPECT_EQ(deck.haptics, DeckHaptics::medium);
    EXPECT_TRUE(deck.showElsewhere);
    EXPECT_TRUE(deck.dock.empty());
    ASSERT_EQ(deck.pages.size(), 1u);
    EXPECT_TRUE(deck.pages.at("home").keys.empty());
    EXPECT_TRUE(deck.pages.at("home").listed);
    EXPECT_TRUE(deck.statuses.empty() && deck.triggers.empty() && deck.plugins.empty());
    EXPECT_TRUE(deck.readyMade.empty());
}

TEST(DeckDecodingTest, EveryRootSettingIsRead) {
    // Each setting differs from its default, so one that was skipped in reading would show up
    // below.
    auto deck = DeckFile::decode(R"({
      layout: { columns: 4, rows: 3 }, haptics: "off", showElsewhere: false,
      dock: [{ title: "D" }],
      pages: { home: { keys: [], empty: { press: ["new"] }, back: false, returnHome: "2m" } },
      statuses: { none: { label: "-" }, blocked: { accent: "#ff0000" } },
      triggers: [{ when: "x.y", do: ["rex.ping"] }],
      plugins: { weather: { run: ["./w.sh", "-v"], every: "10m" }, rex: false },
    })");
    EXPECT_EQ(deck.layout, DeckLayout::grid(4, 3));
    EXPECT_EQ(deck.haptics, DeckHaptics::off);
    EXPECT_FALSE(deck.showElsewhere);
    ASSERT_EQ(deck.dock.size(), 1u);
    EXPECT_EQ(deck.dock[0].look.title, tmpl("D"));
    const Page& home = deck.pages.at("home");
    EXPECT_FALSE(home.listed);
    // "2m" is stored as seconds, 2 × 60 = 120.
    EXPECT_EQ(home.returnHome, 120);
    ASSERT_TRUE(home.empty);
    EXPECT_EQ(home.empty->press, std::vector<Action>{Action{Action::New{}}});
    // The deck writes "none" for the status that the code calls noAgent.
    EXPECT_EQ(deck.statuses.at(AgentStatus::noAgent).label, "-");
    EXPECT_EQ(deck.statuses.at(AgentStatus::blocked).accent, HexColor(0xFF0000));
    ASSERT_EQ(deck.triggers.size(), 1u);
    EXPECT_EQ(deck.triggers[0].when, Expression::parse("x.y"));
    // The text before the dot is the plugin and the rest its action. No argument was given, which
    // is kept as absent and not as empty text.
    EXPECT_EQ(deck.triggers[0].actions,
              (std::vector<Action>{Action{Action::Plugin{"rex", "ping", std::nullopt}}}));
    // "10m" becomes 600 seconds, and the command stays a list of separate words.
    EXPECT_EQ(deck.plugins.at("weather"), PluginSetting::scheduled({"./w.sh", "-v"}, 600));
    // A plain false in place of an object switches the plugin off.
    EXPECT_EQ(deck.plugins.at("rex"), PluginSetting::off());
}

TEST(DeckDecodingTest, KeyFieldsAndAbsentListsAreKept) {
    auto deck = DeckFile::decode(R"({ pages: { home: [{
      use: "workspace", repeat: "tmux.workspaces", where: "item.selected",
      title: "{item.title}", status: "done", labelColor: "#0a0b0c", selected: "yes", dim: true,
      style: [{ when: "item.stale", label: "old" }], press: [],
    }] } })");
    const KeySpec& key = deck.pages.at("home").keys.at(0);
    // Decoding keeps the name and doesn't look it up, so a deck can be decoded before any
    // ready-made keys are known.
    EXPECT_EQ(key.use, "workspace");
    EXPECT_EQ(key.repeatOver, Expression::path({"tmux", "workspaces"}));
    EXPECT_EQ(key.filter, Expression::parse("item.selected"));
    EXPECT_EQ(key.look.title, tmpl("{item.title}"));
    EXPECT_EQ(key.look.status, tmpl("done"));
    EXPECT_EQ(key.look.labelColor, HexColor(0x0A0B0C));
    // Text is kept as a template to be worked out later, even a plain "yes", while a bare true, as
    // for dim, becomes a constant.
    EXPECT_EQ(key.look.selected, Flag::of(tmpl("yes")));
    EXPECT_EQ(key.look.dim, Flag::constant(true));
    ASSERT_EQ(key.style.size(), 1u);
    EXPECT_EQ(key.style[0].when, Expression::parse("item.stale"));
    EXPECT_EQ(key.style[0].look.label, tmpl("old"));
    // The empty list must remain distinct from an absent one: when merged with a ready-made key,
    // it clears that key's actions, and an absent one keeps them.
    EXPECT_EQ(key.press, std::vector<Action>{});
    EXPECT_FALSE(key.hold || key.down || key.up);
}

TEST(DeckDecodingTest, ActionsDecodeToTheirCases) {
    using A = Action;
    // A plugin action splits at its first dot, so "a.b.c" is action "b.c" of plugin "a". A null
    // argument is the same as none. A run gets 60 seconds unless timeout says otherwise, as text
    // ("5m" is 300) or as a number of seconds (2.5). An if without else gets an empty list.
    const std::pair<const char*, Action> cases[] = {
        {R"("focus")", A{A::Focus{}}},
        {R"("ok")", A{A::Ok{}}},
        {R"("alert")", A{A::Alert{}}},
        {R"("new")", A{A::New{}}},
        {R"("rex.focus")", A{A::Plugin{"rex", "focus", std::nullopt}}},
        {R"("a.b.c")", A{A::Plugin{"a", "b.c", std::nullopt}}},
        {R"({ "rex.send": "hi" })", A{A::Plugin{"rex", "send", tmpl("hi")}}},
        {R"({ "rex.send": null })", A{A::Plugin{"rex", "send", std::nullopt}}},
        {R"({ page: "more" })", A{A::Page{tmpl("more")}}},
        {R"({ open: "https://x/{item.id}" })", A{A::Open{tmpl("https://x/{item.id}")}}},
        {R"({ new: "~/code" })", A{A::New{tmpl("~/code")}}},
        {R"({ run: ["ls", "-l"] })", A{A::Run{{tmpl("ls"), tmpl("-l")}, 60}}},
        {R"({ run: ["ls"], timeout: "5m" })", A{A::Run{{tmpl("ls")}, 300}}},
        {R"({ run: ["{tool}"], timeout: 2.5 })", A{A::Run{{tmpl("{tool}")}, 2.5}}},
        {R"({ if: "x", do: ["ok"] })", A{A::Conditional{Expression::parse("x"), {A{A::Ok{}}}, {}}}},
        {R"({ if: "x", do: [], else: ["alert"] })",
         A{A::Conditional{Expression::parse("x"), {}, {A{A::Alert{}}}}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(firstAction(text), expected) << text;
    }
}

TEST(DeckDecodingTest, TimesReadAsSeconds) {
    // Bare numbers are seconds, and the suffixes s, m and h multiply: "1.5m" is 1.5 × 60 = 90.
    // Fractions and a leading plus sign are accepted.
    const std::pair<const char*, double> cases[] = {
        {"90", 90},         {"\"90s\"", 90},  {"\"1.5m\"", 90}, {"\"1h\"", 3600},
        {"\"24h\"", 86400}, {"86400", 86400}, {"\"+2s\"", 2},   {"\"0.25s\"", 0.25},
    };
    for (const auto& [text, seconds] : cases) {
        // This deck has no home page. Decoding lets that pass; the checks in DeckFile::parse are
        // what ask for one.
        auto deck = DeckFile::decode(std::string("{ pages: { p: { keys: [], returnHome: ") + text +
                                     " } } }");
        EXPECT_EQ(deck.pages.at("p").returnHome, seconds) << text;
    }
}

TEST(DeckDecodingTest, NullLeavesAnOptionalSettingAtItsDefault) {
    auto deck = DeckFile::decode("{ layout: null, haptics: null, pages: { home: [{ title: null, "
                                 "press: null }] } }");
    EXPECT_EQ(deck.layout, DeckLayout::fit());
    EXPECT_EQ(deck.haptics, DeckHaptics::medium);
    EXPECT_FALSE(deck.pages.at("home").keys.at(0).look.title);
    // A null press is absent, unlike press: [], which is kept as an empty list.
    EXPECT_FALSE(deck.pages.at("home").keys.at(0).press);
}

TEST(DeckDecodingTest, DecodeStopsAtTheFirstProblemOnly) {
    try {
        // Both keys are wrong, but the number given as the second one's title is never reported,
        // because decoding ends at colour.
        DeckFile::decode("{ pages: { home: [{ colour: 1 }, { title: 5 }] } }");
        FAIL() << "decoded";
    } catch (const DeckFileError& error) {
        ASSERT_EQ(error.problems().size(), 1u);
        // Compares just the start, so the wording after "unknown setting" is left open here.
        EXPECT_TRUE(error.problems()[0].starts_with("pages.home[0].colour: unknown setting"));
    }
}

TEST(DeckDecodingTest, ReadyMadeKeyFilesDecodeAsOneKey) {
    // Comments and single quotes are part of JSON5, so a key file may use both.
    auto key = decodeReadyMadeKey("// a key\n{ repeat: 'workspaces', press: ['focus'] }");
    EXPECT_EQ(key.repeatOver, Expression::path({"workspaces"}));
    // A file holds one key as an object. A list is refused, even an empty one.
    EXPECT_THROW(decodeReadyMadeKey("[]"), DeckFileError);
}

} // namespace
} // namespace quorvane
