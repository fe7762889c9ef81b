/*
 * Finds faults in a deck that decoded well but doesn't hold together, such as an action that opens
 * a page the deck lacks. checkDeck hands keys to checkKeySpec, which merges a key with its
 * ready-made key and passes the merged action lists to checkActions; triggers go to checkActions
 * directly, without a key. The functions append to one shared list instead of throwing, so a
 * single pass can report several faults. The deck's readyMade map must be filled beforehand, since
 * `use` is looked up there.
 */
#include "DeckEngine/Language/DeckChecks.h"

#include "DeckEngine/Language/DeckDecoding.h"
#include "Text/Joined.h"
#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <algorithm>

namespace quorvane {

namespace {

// The pointer reaches into the expression held by the argument, so it is valid only while that
// optional lives unchanged. Null means there is no expression, or one that isn't a plain path.
const std::vector<std::string>* pathNames(const std::optional<Expression>& expression) {
    if (!expression) {
        return nullptr;
    }
    const auto* path = std::get_if<Expression::Path>(&expression->node());
    return path != nullptr ? &path->names : nullptr;
}

bool repeatsOverWorkspaces(const KeySpec& key) {
    const auto* names = pathNames(key.repeatOver);
    if (names == nullptr || names->empty()) {
        return false;
    }
    // For workspaces the last name decides, so `workspaces` and `agents.workspaces` both pass,
    // while `elsewhere` counts only as the whole path.
    return names->back() == "workspaces" || (names->size() == 1 && names->front() == "elsewhere");
}

std::string quotedNames(const ReadyMadeKeyMap& readyMade) {
    std::vector<std::string> names;
    for (const auto& [name, key] : readyMade) {
        names.push_back("\"" + name + "\"");
    }
    return text::joined(names, ", ");
}

// As the expression parser reads a name: each character (grapheme) judged by its first scalar.
bool isPluginName(const std::string& name) {
    std::vector<char32_t> firsts;
    for (auto character : text::graphemes(name)) {
        firsts.push_back(text::toCodePoints(character).front());
    }
    // An empty name is refused before front() is read. The first character is held to a stricter
    // rule than the rest: `rex_2` passes, `2rex` and `_rex` don't.
    if (firsts.empty() || !text::isAlphabetic(firsts.front())) {
        return false;
    }
    return std::all_of(firsts.begin(), firsts.end(), [](char32_t c) {
        return c == U'_' || text::isAlphabetic(c) || text::isNumeric(c);
    });
}

} // namespace

std::optional<std::string> pluginNameProblem(const std::string& name) {
    if (!isPluginName(name)) {
        return "a plugin's name is letters, digits and _, starting with a letter, as the deck "
               "file reads it: {name.value}";
    }
    // The match is exact, so `item` is refused and `Item` passes.
    if (std::find(reservedPluginNames.begin(), reservedPluginNames.end(), name) !=
        reservedPluginNames.end()) {
        return "\"" + name + "\" is the deck file's own name, so a plugin can't have it";
    }
    return std::nullopt;
}

void checkActions(const std::vector<Action>& actions, const std::string& listPath,
                  const KeySpec* keyContext, std::vector<std::string>& problems,
                  const DeckFile& deck) {
    for (std::size_t k = 0; k < actions.size(); ++k) {
        std::string path = listPath + "[" + std::to_string(k) + "]";
        const auto& value = actions[k].value;
        if (const auto* page = std::get_if<Action::Page>(&value)) {
            // Only a name written as plain text can be looked up here; one that holds an
            // expression gives no text and is passed over.
            if (auto name = plainText(page->name); name && !deck.pages.contains(*name)) {
                problems.push_back(path + ".page: there's no page \"" + *name + "\"");
            }
        } else if (const auto* conditional = std::get_if<Action::Conditional>(&value)) {
            // Both branches are checked, whichever the condition would choose, and with the same
            // key. Paths grow with the nesting: the second action in the else of a key's first
            // press action is at `.press[0].else[1]`.
            checkActions(conditional->then, path + ".do", keyContext, problems, deck);
            checkActions(conditional->otherwise, path + ".else", keyContext, problems, deck);
        } else if (std::holds_alternative<Action::Ok>(value) ||
                   std::holds_alternative<Action::Alert>(value)) {
            if (keyContext == nullptr) {
                problems.push_back(path + ": a trigger has no key to show OK or ALERT on");
            }
        } else if (std::holds_alternative<Action::Focus>(value)) {
            // The null test has to come first, because the next branch dereferences the key.
            if (keyContext == nullptr) {
                problems.push_back(path + ": \"focus\" needs a workspace key; a trigger can use a "
                                          "plugin's focus, such as { \"rex.focus\": \"\u2026\" }");
            } else if (!repeatsOverWorkspaces(*keyContext)) {
                problems.push_back(path + ": \"focus\" works on keys repeated over workspaces");
            }
        }
    }
}

void checkKeySpec(const KeySpec& key, const std::string& keyPath,
                  const std::optional<std::string>& placeWords,
                  const ReadyMadeProblems& loadProblems, std::vector<std::string>& problems,
                  const DeckFile& deck) {
    // A key without `use` is checked as written. Otherwise the resolved key replaces this copy, so
    // faults that come from the ready-made key are reported at the place that uses it.
    KeySpec merged = key;
    if (key.use) {
        const std::string& name = *key.use;
        if (!deck.readyMade.contains(name)) {
            // A name absent from readyMade may belong to a file that exists but didn't load; its
            // own problems then tell more than a list of the known names.
            if (auto failed = loadProblems.find(name); failed != loadProblems.end()) {
                problems.push_back(keyPath + ".use: the ready-made key \"" + name +
                                   "\" didn't load: " + text::joined(failed->second, "; "));
            } else {
                problems.push_back(keyPath + ".use: there's no ready-made key \"" + name +
                                   "\": there are " + quotedNames(deck.readyMade));
            }
            // Without its ready-made part the key is incomplete, so the checks below would judge
            // something the deck doesn't mean.
            return;
        }
        merged = key.resolved(deck.readyMade);
        // A key that reads the item gets one from its repeat. The test is on the merged key, so
        // the repeat may come from either the deck or the ready-made key.
        if (!merged.repeatOver && merged.readsItem()) {
            problems.push_back(keyPath + ".use: a \"" + name +
                               "\" key needs a repeat, such as repeat: \"workspaces\"");
            return;
        }
    }
    if (placeWords && merged.repeatOver) {
        problems.push_back(keyPath + ".repeat: " + *placeWords + " can't repeat");
    }
    if (merged.filter && !merged.repeatOver) {
        problems.push_back(keyPath + ".where: only a repeated key has where");
    }
    const std::pair<const std::optional<std::vector<Action>>*, const char*> lists[] = {
        {&merged.press, ".press"},
        {&merged.hold, ".hold"},
        {&merged.down, ".down"},
        {&merged.up, ".up"}};
    for (const auto& [list, suffix] : lists) {
        if (*list) {
            checkActions(**list, keyPath + suffix, &merged, problems, deck);
        }
    }
}

std::vector<std::string> checkDeck(const DeckFile& deck, const ReadyMadeProblems& loadProblems) {
    std::vector<std::string> problems;
    if (!deck.pages.contains("home")) {
        problems.push_back("pages: there's no \"home\" page, which shows first");
    }
    const std::optional<std::string> dockWords = "the dock";
    for (std::size_t i = 0; i < deck.dock.size(); ++i) {
        checkKeySpec(deck.dock[i], "dock[" + std::to_string(i) + "]", dockWords, loadProblems,
                     problems, deck);
    }
    const std::optional<std::string> emptyWords = "an empty key";
    for (const auto& [name, page] : deck.pages) {
        // The path follows the form the page was written in: the first key is `pages.home[0]` when
        // the page is a bare list and `pages.home.keys[0]` when it is an object.
        std::string keysPath = "pages." + name + (page.listed ? "" : ".keys");
        for (std::size_t j = 0; j < page.keys.size(); ++j) {
            checkKeySpec(page.keys[j], keysPath + "[" + std::to_string(j) + "]", std::nullopt,
                         loadProblems, problems, deck);
        }
        if (page.empty) {
            checkKeySpec(*page.empty, "pages." + name + ".empty", emptyWords, loadProblems,
                         problems, deck);
        }
        if (name == "home") {
            if (page.back) {
                problems.push_back("pages.home.back: home has no Back key, since Back goes home");
            }
            if (page.returnHome) {
                problems.push_back("pages.home.returnHome: home is where it returns to");
            }
        }
    }
    for (std::size_t i = 0; i < deck.triggers.size(); ++i) {
        checkActions(deck.triggers[i].actions, "triggers[" + std::to_string(i) + "].do", nullptr,
                     problems, deck);
    }
    for (const auto& [name, setting] : deck.plugins) {
        if (auto problem = pluginNameProblem(name)) {
            problems.push_back("plugins." + name + ": " + *problem);
        }
    }
    // This text already starts with its location, `dock:`, so no prefix is added.
    if (auto problem = deck.layoutProblem(deck.layout)) {
        problems.push_back(*problem);
    }
    return problems;
}

} // namespace quorvane
