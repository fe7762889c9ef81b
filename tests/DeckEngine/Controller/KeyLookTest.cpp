/*
 * Builds single keys from short JSON5 texts and checks the look and the binding that come out,
 * without a controller or a page. OneKey decodes a whole small deck, so the specs pass through the
 * same decoding as a deck file, and then calls buildKey with a fixed scope. The other tests take
 * the steps around that: applyMark lays a mark over a built key and records its binding,
 * keyReadsStale decides whether a key depends on a stale plugin, and backKey makes the two forms
 * of the back key.
 */
#include "DeckEngine/Controller/KeyLook.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The first key of the home page of a deck written in JSON5, with `statuses` beside it.
struct OneKey {
    // Must stay declared before spec, whose initialiser reads it: members are initialised in the
    // order of their declaration.
    DeckFile file;
    KeySpec spec;

    // Both texts are pasted into the deck as JSON5, so they must be complete objects. An empty key
    // text would leave the page without keys, and at(0) would throw.
    OneKey(const std::string& key, const std::string& statuses = "{}")
        : file(DeckFile::decode("{ statuses: " + statuses + ", pages: { home: [" + key + "] } }")),
          spec(file.pages.at("home").keys.at(0)) {}

    // The scope holds p.n = 3 beside the given item, so a condition such as 'p.n > 1' is true in
    // each test that uses this. The id "k" and the plugin "tool" are fixed, and the tests look for
    // them in the result.
    BuiltKey build(Value item = Value::Object{}, bool stale = false) const {
        Expression::Scope scope{Value::Object{{"p", Value::Object{{"n", 3}}}}, item};
        return buildKey(file, spec, "k", scope, std::string("tool"), stale);
    }
};

struct ColourCase {
    const char* name;
    std::string key;
    std::string statuses;
    std::string accent;
    std::string background;
    // Without a value, the key must have no label at all, which differs from an empty one.
    std::optional<std::string> label;
    std::optional<std::string> labelColor;
    // Matters only to keys whose status is '{item.s}'; the others name their status themselves.
    std::string itemStatus = "working";
};

TEST(KeyLookTest, ColoursAndLabelFollowLookThenStatusLookThenDefaults) {
    // Each property is settled on its own. In "own colours beat the status look" the accent
    // #111111 and the label come from the key, while background and label colour, which the key
    // leaves out, come from the status look. In the last case p.n is 3, so the first two styles
    // apply and the later accent #000003 wins, 'p.n > 5' fails, and the status idle set by a style
    // brings its own background and label.
    const std::vector<ColourCase> cases{
        {"working defaults", "{ status: 'working' }", "{}", "#3E8EF7", "#0C1C33", "WORKING", {}},
        {"status look gives only a label",
         "{ status: '{item.s}' }",
         "{ working: { label: 'Busy' } }",
         "#3E8EF7",
         "#0C1C33",
         "Busy",
         {}},
        {"none is grey without label", "{ status: 'none' }", "{}", "#6E6E6E", "#121212", {}, {}},
        {"status look of none", "{ status: 'none' }",
         "{ none: { label: 'free', accent: '#010203', labelColor: '#0A0B0C' } }", "#010203",
         "#121212", "free", "#0A0B0C"},
        {"noAgent names no status",
         "{ status: '{item.s}' }",
         "{ none: { label: 'free' } }",
         "#6E6E6E",
         "#121212",
         {},
         {},
         "noAgent"},
        {"capitals name no status",
         "{ status: '{item.s}' }",
         "{}",
         "#6E6E6E",
         "#121212",
         {},
         {},
         "WORKING"},
        {"own label rendering empty removes the status label",
         "{ status: 'blocked', label: '{item.missing}' }",
         "{}",
         "#E5484D",
         "#4A1012",
         {},
         {}},
        {"own colours beat the status look", "{ status: 'error', accent: '#111111', label: 'x' }",
         "{ error: { accent: '#222222', background: '#333333', labelColor: '#444444' } }",
         "#111111", "#333333", "x", "#444444"},
        {"later true style wins, false style ignored",
         "{ accent: '#000001', style: [{ when: 'p.n == 3', accent: '#000002' },"
         " { when: 'p.n > 1', accent: '#000003', status: 'idle' },"
         " { when: 'p.n > 5', accent: '#000004' }] }",
         "{}",
         "#000003",
         "#0C2418",
         "IDLE",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneKey one(c.key, c.statuses);
        Key key = one.build(Value::Object{{"s", c.itemStatus}}).key;
        EXPECT_EQ(key.accent.description(), c.accent);
        EXPECT_EQ(key.background.description(), c.background);
        EXPECT_EQ(key.label, c.label);
        EXPECT_EQ(key.labelColor ? std::optional(key.labelColor->description()) : std::nullopt,
                  c.labelColor);
    }
}

TEST(KeyLookTest, TextsFlagsAndBinding) {
    // Flags may be templates as well as plain booleans: selected becomes true from the item's text
    // "true", while pulse and dim are given directly.
    OneKey one("{ title: '{item.title}', detail: '{item.none}', corner: 'c{p.n}',"
               " selected: '{item.sel}', pulse: true, dim: false, press: ['ok'], up: ['alert'] }");
    Value item = Value::Object{{"title", "T"}, {"sel", "true"}};
    BuiltKey built = one.build(item);
    EXPECT_EQ(built.key.id, "k");
    EXPECT_EQ(built.key.title, "T");
    // A template whose value is missing leaves the detail unset. The title differs: a key without
    // one gets the empty text, as the last check shows.
    EXPECT_EQ(built.key.detail, std::nullopt);
    EXPECT_EQ(built.key.corner, "c3");
    EXPECT_TRUE(built.key.selected);
    EXPECT_TRUE(built.key.pulse);
    EXPECT_FALSE(built.key.dim);
    EXPECT_EQ(built.key.check, std::nullopt);
    EXPECT_EQ(built.key.gauge, std::nullopt);
    EXPECT_EQ(built.binding.press.size(), 1u);
    EXPECT_TRUE(built.binding.hold.empty());
    EXPECT_EQ(built.binding.up.size(), 1u);
    // The binding carries the item and the plugin handed to buildKey, while tool stays unset here.
    EXPECT_EQ(built.binding.item, item);
    EXPECT_EQ(built.binding.plugin, "tool");
    EXPECT_FALSE(built.binding.agent);
    EXPECT_EQ(built.binding.tool, std::nullopt);

    // Staleness wins over the key's own dim: false.
    EXPECT_TRUE(one.build(item, true).key.dim);
    EXPECT_EQ(OneKey("{}").build().key.title, "");
}

TEST(KeyLookTest, AMarkReplacesLabelAndAccentOnlyAndTheBindingIsRecorded) {
    OneKey one("{ title: 'T', label: 'L', labelColor: '#FFFFFF', background: '#123456' }");
    BuiltKey built = one.build();
    std::map<std::string, KeyBinding> bindings;

    // The mark belongs to another id, so the look stays as it was, yet the binding is recorded all
    // the same.
    Key plain = applyMark(built.key, built.binding, bindings, {{"other", Mark::alert}});
    EXPECT_EQ(plain, built.key);
    ASSERT_TRUE(bindings.contains("k"));

    Key alert = applyMark(built.key, built.binding, bindings, {{"k", Mark::alert}});
    EXPECT_EQ(alert.title, "T");
    EXPECT_EQ(alert.background.description(), "#123456");
    EXPECT_EQ(alert.label, "ALERT");
    EXPECT_EQ(alert.accent.description(), "#F5A524");
    // The label colour belongs to the label that was replaced, so the white of the key goes with
    // it.
    EXPECT_EQ(alert.labelColor, std::nullopt);

    Key ok = applyMark(built.key, built.binding, bindings, {{"k", Mark::ok}});
    EXPECT_EQ(ok.label, "OK");
    EXPECT_EQ(ok.accent.description(), "#30A46C");
    // All three calls used the id "k", so they share one entry.
    EXPECT_EQ(bindings.size(), 1u);
}

TEST(KeyLookTest, StaleKeysAreThoseThatReadAStalePlugin) {
    struct Case {
        const char* name;
        std::string key;
        // The tool that the item of a repeated key comes from; unset for a key that does not
        // repeat.
        std::optional<std::string> itemTool;
        std::set<std::string> stale;
        bool dimmed;
    };
    // A key that reads elsewhere depends on each of these tools, so one stale member is enough to
    // dim it.
    const std::set<std::string> elsewhereTools{"cmux", "agents"};
    const std::vector<Case> cases{
        {"reads workspaces, chosen tool stale",
         "{ title: '{workspaces.count}' }",
         {},
         {"tmux"},
         true},
        {"reads workspaces, other plugin stale",
         "{ title: '{workspaces.count}' }",
         {},
         {"rex"},
         false},
        {"reads nothing", "{ title: 'plain' }", {}, {"tmux", "rex", "cmux"}, false},
        {"repeats over a stale plugin's list", "{ repeat: 'rex.list' }", "rex", {"rex"}, true},
        {"reads item of a stale tool", "{ title: '{item.title}' }", "rex", {"rex"}, true},
        {"style reads a stale plugin",
         "{ style: [{ when: 'git.dirty', accent: '#000000' }] }",
         {},
         {"git"},
         true},
        {"where reads a stale plugin",
         "{ repeat: 'workspaces', where: 'git.on' }",
         "tmux",
         {"git"},
         true},
        {"reads elsewhere, one of its tools stale",
         "{ title: '{elsewhere.count}' }",
         {},
         {"cmux"},
         true},
        {"nothing stale", "{ title: '{workspaces.count}' }", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneKey one(c.key);
        // The chosen tool is tmux in every case. That is why reading workspaces dims the key when
        // tmux is stale but not when rex is.
        EXPECT_EQ(keyReadsStale(one.spec, c.itemTool, c.stale, std::string("tmux"), elsewhereTools),
                  c.dimmed);
    }
}

TEST(KeyLookTest, TheTwoBackKeys) {
    BuiltKey normal = backKey(false);
    EXPECT_EQ(normal.key.id, "back");
    EXPECT_EQ(normal.key.title, "← Home");
    EXPECT_EQ(normal.key.label, "BACK");
    EXPECT_EQ(normal.key.background.description(), "#1C1C1E");
    EXPECT_EQ(normal.key.accent.description(), "#3A3A3C");
    EXPECT_EQ(normal.key.labelColor, HexColor(0xFFFFFF));
    EXPECT_FALSE(normal.key.dim);
    ASSERT_EQ(normal.binding.press.size(), 1u);
    // The press names the page home outright, so it does not depend on where the user came from.
    EXPECT_EQ(normal.binding.press[0], (Action{Action::Page{Template::parse("home")}}));

    // Takes the accent and background that the status blocked has by default, and gives up the
    // white label colour. What the key does stays the same.
    BuiltKey attention = backKey(true);
    EXPECT_EQ(attention.key.label, "NEEDS YOU");
    EXPECT_EQ(attention.key.background.description(), "#4A1012");
    EXPECT_EQ(attention.key.accent.description(), "#E5484D");
    EXPECT_EQ(attention.key.labelColor, std::nullopt);
    EXPECT_EQ(attention.binding, normal.binding);
}

} // namespace
} // namespace quorvane
