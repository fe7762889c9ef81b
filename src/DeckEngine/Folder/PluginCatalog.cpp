/*
 * Merges the built-in plugins, the plugin folders and the deck's own scheduled plugins into one
 * catalog, then walks the deck's keys and triggers to check what they read and do against it. The
 * catalog has to be complete before the walk, because Checker looks each plugin up in it. Using a
 * plugin that is missing, broken or off gives a warning; calling a usable one wrongly gives an
 * error, and ConfigFolder does not load a deck with errors.
 */
#include "DeckEngine/Folder/PluginCatalog.h"

#include "DeckEngine/Language/ReadyMadeKeys.h"
#include "Text/Joined.h"
#include "Text/Unicode.h"

namespace quorvane {

namespace {

// Whether an action passes an argument. notChecked skips both argument tests in checkPluginAction
// and leaves only the test that the action exists.
enum class ArgumentUse { given, notGiven, notChecked };

// Holds references into the deck and the result and appends to the result's lists, so both must
// outlive it. It only reads the catalog.
class Checker {
public:
    Checker(const DeckFile& deck, PluginCatalog::Checked& result)
        : deck_(deck), catalog_(result.catalog), errors_(result.errors),
          warnings_(result.warnings) {}

    void checkKey(const KeySpec& written, const std::string& location) {
        // The resolved key is checked, so what a ready-made key brings in is covered too and is
        // reported at the place where the deck uses it.
        KeySpec key = written.resolved(deck_.readyMade);
        // Gathered in one set, so a plugin read by the look, the list and the filter gives one
        // warning for the key, not three.
        std::set<std::string> reads = key.lookRoots();
        if (key.repeatOver) {
            reads.merge(key.repeatOver->roots());
        }
        if (key.filter) {
            reads.merge(key.filter->roots());
        }
        checkReads(reads, location);
        // Pointers to the key's own lists, so that no action list is copied.
        const std::pair<const std::optional<std::vector<Action>>*, const char*> lists[] = {
            {&key.press, ".press"}, {&key.hold, ".hold"}, {&key.down, ".down"}, {&key.up, ".up"}};
        for (const auto& [list, suffix] : lists) {
            if (*list) {
                checkActions(**list, location + suffix, key);
            }
        }
    }

    void checkTrigger(const Trigger& trigger, const std::string& location) {
        checkReads(trigger.when.roots(), location + ".when");
        // A trigger has no key around it. The empty one stands in, so that "new" and "focus" in a
        // trigger are not tied to a tool plugin.
        checkActions(trigger.actions, location + ".do", KeySpec{});
    }

private:
    void checkReads(const std::set<std::string>& roots, const std::string& location) {
        for (const auto& root : roots) {
            // These names are not looked up as plugins.
            if (root == "item" || root == "workspaces" || root == "elsewhere") {
                continue;
            }
            if (auto problem = catalog_.problem(root)) {
                // With no plugin "git", a first dock key that reads it gives: dock[0]: reads
                // "git", but there's no plugin "git".
                warnings_.push_back(location + ": reads \"" + root + "\", but " + *problem);
            }
        }
    }

    // The tool plugin whose workspaces the key repeats over, such as "tmux" for
    // tmux.workspaces; none for "workspaces", "elsewhere" and other lists.
    static const std::string* repeatedTool(const KeySpec& key) {
        if (!key.repeatOver) {
            return nullptr;
        }
        // Only a plain path that ends in "workspaces" can name a tool; other expressions give
        // none.
        const auto* path = std::get_if<Expression::Path>(&key.repeatOver->node());
        if (path == nullptr || path->names.empty() || path->names.back() != "workspaces") {
            return nullptr;
        }
        const std::string& first = path->names.front();
        // In a path of the single name "workspaces" the first name is also the last, so it gets
        // past the test above and is turned away here.
        if (first == "workspaces" || first == "elsewhere") {
            return nullptr;
        }
        // Points into `key`, so it is valid only as long as the key is.
        return &first;
    }

    void checkActions(const std::vector<Action>& actions, const std::string& location,
                      const KeySpec& key) {
        for (std::size_t j = 0; j < actions.size(); ++j) {
            // Nested lists lengthen the place: the first action in the "do" of a dock key's second
            // press action is at "dock[0].press[1].do[0]".
            std::string here = location + "[" + std::to_string(j) + "]";
            const auto& value = actions[j].value;
            if (const auto* conditional = std::get_if<Action::Conditional>(&value)) {
                checkReads(conditional->condition.roots(), here + ".if");
                // The key goes along, so that "new" and "focus" inside a condition are still
                // checked against the tool the key repeats over.
                checkActions(conditional->then, here + ".do", key);
                checkActions(conditional->otherwise, here + ".else", key);
                continue;
            }
            checkReads(actions[j].roots(), here);
            if (const auto* plugin = std::get_if<Action::Plugin>(&value)) {
                checkPluginAction(plugin->plugin, plugin->action,
                                  plugin->argument ? ArgumentUse::given : ArgumentUse::notGiven,
                                  here);
            } else if (const auto* tool = repeatedTool(key)) {
                // In a key that repeats over tmux.workspaces, "new" is checked as the plugin
                // action tmux.new, with the folder as its argument, and "focus" as tmux.focus.
                if (const auto* made = std::get_if<Action::New>(&value)) {
                    checkPluginAction(*tool, "new",
                                      made->folder ? ArgumentUse::given : ArgumentUse::notGiven,
                                      here);
                } else if (std::holds_alternative<Action::Focus>(value)) {
                    checkPluginAction(*tool, "focus", ArgumentUse::notChecked, here);
                }
            }
        }
    }

    void checkPluginAction(const std::string& plugin, const std::string& action,
                           ArgumentUse argument, const std::string& location) {
        // An unusable plugin is only a warning, so the rest of the deck still loads. Returning
        // here also keeps at() below from throwing: no problem means that the name is in
        // `manifests`.
        if (auto problem = catalog_.problem(plugin)) {
            warnings_.push_back(location + ": " + *problem + ", so this action fails");
            return;
        }
        const PluginManifest& manifest = catalog_.manifests.at(plugin);
        auto declared = manifest.actions.find(action);
        std::string called = plugin + "." + action;
        if (declared == manifest.actions.end()) {
            std::vector<std::string> names;
            for (const auto& [name, ignored] : manifest.actions) {
                names.push_back("\"" + name + "\"");
            }
            errors_.push_back(location + ": plugin \"" + plugin + "\" has no action \"" + action +
                              "\": it has " + (names.empty() ? "none" : text::joined(names, ", ")));
            return;
        }
        // An optional argument passes both tests, given or not.
        if (argument == ArgumentUse::given &&
            declared->second.argument == PluginAction::Argument::none) {
            errors_.push_back(location + ": \"" + called + "\" takes no argument: write \"" +
                              called + "\"");
        } else if (argument == ArgumentUse::notGiven &&
                   declared->second.argument == PluginAction::Argument::required) {
            errors_.push_back(location + ": \"" + called + "\" needs an argument, such as { \"" +
                              called + "\": \"{item.id}\" }");
        }
    }

    const DeckFile& deck_;
    const PluginCatalog& catalog_;
    std::vector<std::string>& errors_;
    std::vector<std::string>& warnings_;
};

bool isBuiltIn(const PluginManifest& manifest) {
    return manifest.source.kind == PluginManifest::Source::Kind::builtIn;
}

void addFolders(PluginCatalog& catalog, const std::vector<PluginManifest>& builtIns,
                const std::map<std::string, PluginCatalog::FolderResult>& folders,
                std::vector<std::string>& warnings) {
    for (const auto& [name, result] : folders) {
        // A broken folder does not push out a built-in of the same name: the built-in stays in
        // `manifests` and in use. No warning is added here, as ConfigFolder reports the failures
        // of the folders itself.
        if (const auto* failure = std::get_if<DeckFileError>(&result)) {
            catalog.broken[name] = failure->problems();
            continue;
        }
        const auto& manifest = std::get<PluginManifest>(result);
        if (manifest.isTool) {
            std::string lowered = text::lowercased(name);
            const PluginManifest* namesake = nullptr;
            for (const auto& builtIn : builtIns) {
                // The exact name is left out because it is how a folder replaces a built-in. With
                // a built-in "tmux", a tool folder "tmux" replaces it, while "Tmux" is refused.
                if (builtIn.name != name && text::lowercased(builtIn.name) == lowered) {
                    namesake = &builtIn;
                    break;
                }
            }
            if (namesake != nullptr) {
                std::string problem = "a tool's name can't be a built-in's in other letters: "
                                      "name it \"" +
                                      namesake->name + "\" to replace it, or something else";
                catalog.broken[name] = {problem};
                // Reported here because this folder's manifest did decode, so ConfigFolder sees no
                // failure to report.
                warnings.push_back("plugins/" + name + "/plugin.json5: " + problem);
                continue;
            }
        }
        // Has to come before the assignment below, which overwrites the built-in's entry.
        if (auto present = catalog.manifests.find(name);
            present != catalog.manifests.end() && isBuiltIn(present->second)) {
            catalog.replaced.insert_or_assign(name, present->second);
        }
        catalog.manifests.insert_or_assign(name, manifest);
    }
}

void addDeckPlugins(PluginCatalog& catalog, const DeckFile& deck,
                    const std::map<std::string, PluginCatalog::FolderResult>& folders,
                    PluginCatalog::Checked& result) {
    for (const auto& [name, setting] : deck.plugins) {
        if (std::holds_alternative<PluginSetting::Off>(setting.value)) {
            // The manifest stays in the catalog, so that problem can tell a plugin that is off
            // from one that does not exist; running leaves it out.
            catalog.off.insert(name);
            // A broken plugin does exist, so turning it off brings no warning.
            if (!catalog.manifests.contains(name) && !catalog.broken.contains(name)) {
                result.warnings.push_back("plugins." + name + ": there's no plugin \"" + name +
                                          "\" to turn off");
            }
            continue;
        }
        const auto& scheduled = std::get<PluginSetting::Scheduled>(setting.value);
        // `folders` also holds those that failed to load, so a broken folder clashes as well. The
        // folder's entry in the catalog is left as it is.
        if (folders.contains(name)) {
            result.errors.push_back("plugins." + name + ": there's a plugin folder \"" + name +
                                    "\" too; give one of them another name");
            continue;
        }
        if (auto present = catalog.manifests.find(name);
            present != catalog.manifests.end() && isBuiltIn(present->second)) {
            catalog.replaced.insert_or_assign(name, present->second);
        }
        catalog.manifests.insert_or_assign(
            name, PluginManifest::make({.name = name,
                                        .source = PluginManifest::Source::deckFile(),
                                        .run = scheduled.run,
                                        .every = scheduled.every}));
    }
}

} // namespace

std::map<std::string, PluginManifest> PluginCatalog::running() const {
    std::map<std::string, PluginManifest> result;
    for (const auto& [name, manifest] : manifests) {
        // Folders that failed to load are not in `manifests`, so the ones turned off are all that
        // is left to drop.
        if (!off.contains(name)) {
            result.emplace(name, manifest);
        }
    }
    return result;
}

std::optional<std::string> PluginCatalog::problem(const std::string& name) const {
    // `manifests` is asked first, so a broken folder beside a built-in of the same name is no
    // problem. A plugin both broken and off is reported as not loaded.
    if (!manifests.contains(name)) {
        if (broken.contains(name)) {
            return "plugin \"" + name + "\" didn't load (see plugins." + name + ")";
        }
        return "there's no plugin \"" + name + "\"";
    }
    if (off.contains(name)) {
        return "plugin \"" + name + "\" is off";
    }
    return std::nullopt;
}

PluginCatalog::Checked check(const DeckFile& deck, const std::vector<PluginManifest>& builtIns,
                             const std::map<std::string, PluginCatalog::FolderResult>& folders) {
    PluginCatalog::Checked result;
    PluginCatalog& catalog = result.catalog;
    for (const auto& builtIn : builtIns) {
        catalog.manifests.insert_or_assign(builtIn.name, builtIn);
    }
    // The order matters: a folder replaces a built-in of its name, and the deck's plugins are then
    // compared with both, for clashes and for names to turn off.
    addFolders(catalog, builtIns, folders, result.warnings);
    addDeckPlugins(catalog, deck, folders, result);

    Checker checker(deck, result);
    for (std::size_t i = 0; i < deck.dock.size(); ++i) {
        checker.checkKey(deck.dock[i], "dock[" + std::to_string(i) + "]");
    }
    for (const auto& [name, page] : deck.pages) {
        // The place follows the way the page is written: "pages.main[0]" for a page that is just a
        // list, "pages.main.keys[0]" otherwise.
        std::string keys = "pages." + name + (page.listed ? "" : ".keys");
        for (std::size_t i = 0; i < page.keys.size(); ++i) {
            checker.checkKey(page.keys[i], keys + "[" + std::to_string(i) + "]");
        }
        if (page.empty) {
            checker.checkKey(*page.empty, "pages." + name + ".empty");
        }
    }
    for (std::size_t i = 0; i < deck.triggers.size(); ++i) {
        checker.checkTrigger(deck.triggers[i], "triggers[" + std::to_string(i) + "]");
    }
    return result;
}

} // namespace quorvane
