#include "DeckEngine/Folder/StatusFile.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quorvane {

namespace {

const Log log("deck");

using Kind = PluginManifest::Source::Kind;

Value texts(const std::vector<std::string>& lines) {
    Value::Array array;
    for (const auto& line : lines) {
        array.emplace_back(line);
    }
    return Value(std::move(array));
}

std::string sourceText(const PluginManifest& manifest) {
    switch (manifest.source.kind) {
    case Kind::folder:
        return paths::tildePath(manifest.source.folder);
    case Kind::builtIn:
        return "built in";
    case Kind::deckFile:
        return "deck.json";
    }
    return "";
}

std::optional<Value> pluginEntry(const std::string& name, const ConfigFolder::Outcome& outcome,
                                 const std::map<std::string, PluginHost::Report>& reports) {
    const PluginCatalog& catalog = outcome.catalog;
    auto manifest = catalog.manifests.find(name);
    const PluginManifest* found = manifest != catalog.manifests.end() ? &manifest->second : nullptr;
    bool builtIn = found != nullptr && found->source.kind == Kind::builtIn;
    Value::Object entry;
    bool hasError = false;
    if (auto broken = catalog.broken.find(name); broken != catalog.broken.end()) {
        entry["state"] = "failed";
        entry["source"] = paths::tildePath(outcome.folder / "plugins" / name);
        if (!broken->second.empty()) {
            entry["problems"] = texts(broken->second);
        }
        if (builtIn && !catalog.off.contains(name)) {
            entry["note"] = "Quorvane's built-in " + name + " runs until this loads";
        }
        return Value(std::move(entry));
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    entry["source"] = sourceText(*found);
    if (found->version && !builtIn) {
        entry["version"] = *found->version;
    }
    if (found->every) {
        entry["every"] = StatusFile::secondsText(*found->every);
    }
    bool off = catalog.off.contains(name);
    if (off) {
        entry["state"] = "off";
    } else if (auto report = reports.find(name); report != reports.end()) {
        const PluginHost::Report& health = report->second;
        entry["state"] = PluginHost::stateText(health.state);
        if (health.lastRun && !builtIn && !found->isTool) {
            entry["lastRun"] = StatusFile::timeText(*health.lastRun);
        }
        if (health.error) {
            entry["error"] = *health.error;
            hasError = true;
        }
        if (!health.stderr.empty()) {
            entry["stderr"] = texts(health.stderr);
        }
        if (!health.problems.empty()) {
            entry["problems"] = texts(health.problems);
        }
    } else {
        entry["state"] = "starting";
    }
    if (auto replaced = catalog.replaced.find(name); replaced != catalog.replaced.end()) {
        std::string replaces = "Quorvane's built-in " + name;
        if (replaced->second.version) {
            replaces += " " + *replaced->second.version;
        }
        entry["replaces"] = replaces;
    }
    if (builtIn && !off && !hasError) {
        return std::nullopt;
    }
    return Value(std::move(entry));
}

std::optional<std::string> noteText(const ConfigFolder::Outcome& outcome) {
    if (!outcome.loaded) {
        return "The phones keep showing the last deck that loaded, or the default deck if none "
               "has.";
    }
    if (!outcome.errors.empty()) {
        return "The deck loaded, but a plugin or ready-made key changed since and it no longer "
               "checks against them. The phones keep showing the deck as it loaded.";
    }
    if (outcome.fileMissing) {
        return "There's no deck.json, so the default deck shows.";
    }
    return std::nullopt;
}

} // namespace

std::string StatusFile::secondsText(double seconds) {
    if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 1e15 &&
        seconds != 0) {
        auto whole = static_cast<long long>(seconds);
        if (whole % 3600 == 0) {
            return std::to_string(whole / 3600) + "h";
        }
        if (whole % 60 == 0) {
            return std::to_string(whole / 60) + "m";
        }
    }
    return Value::numberText(seconds) + "s";
}

std::string StatusFile::timeText(Clock::time_point time) {
    auto whole = std::chrono::floor<std::chrono::seconds>(time);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time - whole).count();
    std::time_t seconds = Clock::to_time_t(whole);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

Value StatusFile::statusValue(const ConfigFolder::Outcome& outcome,
                              const std::map<std::string, PluginHost::Report>& reports,
                              const std::optional<Value>& agents,
                              const std::optional<std::string>& deckShows) {
    Value::Object status;
    status["loaded"] = outcome.loaded;
    status["checked"] = timeText(outcome.checked);
    status["errors"] = texts(outcome.errors);
    status["warnings"] = texts(outcome.warnings);
    if (auto note = noteText(outcome)) {
        status["note"] = *note;
    }
    std::set<std::string> names;
    for (const auto& [name, manifest] : outcome.catalog.manifests) {
        names.insert(name);
    }
    for (const auto& [name, problems] : outcome.catalog.broken) {
        names.insert(name);
    }
    Value::Object plugins;
    for (const auto& name : names) {
        if (auto entry = pluginEntry(name, outcome, reports)) {
            plugins[name] = std::move(*entry);
        }
    }
    status["plugins"] = Value(std::move(plugins));

    const auto& shipped = bundledReadyMadeKeys().keys;
    Value::Object keys;
    for (const auto& [name, key] : outcome.keys.keys) {
        if (auto bundled = shipped.find(name);
            bundled != shipped.end() && bundled->second.file == key.file) {
            continue;
        }
        Value::Object entry{{"file", paths::tildePath(key.file)}};
        if (auto replaced = outcome.keys.replaced.find(name);
            replaced != outcome.keys.replaced.end()) {
            entry["replaces"] = paths::tildePath(replaced->second);
        }
        keys[name] = Value(std::move(entry));
    }
    if (!keys.empty()) {
        status["keys"] = Value(std::move(keys));
    }
    if (agents) {
        status["agents"] = *agents;
    }
    if (deckShows) {
        status["deckShows"] = *deckShows;
    }
    return Value(std::move(status));
}

void StatusFile::update(const ConfigFolder::Outcome& outcome,
                        const std::map<std::string, PluginHost::Report>& reports,
                        const std::optional<Value>& agents,
                        const std::optional<std::string>& deckShows, Clock::time_point now) {
    Value value = statusValue(outcome, reports, agents, deckShows);
    if (written_ && *written_ == value) {
        return;
    }
    if (writtenCheck_ == outcome.checked && now - writtenAt_ < std::chrono::seconds(1)) {
        return;
    }
    try {
        std::filesystem::create_directories(file_.parent_path());
        writeFileAtomically(file_, value.jsonText(true), 0600);
        written_ = std::move(value);
        writtenAt_ = now;
        writtenCheck_ = outcome.checked;
    } catch (const std::exception& error) {
        log.error("Can't write %{public}s: %{public}s", file_.string(), writeFailure(error));
    }
}

std::string
ConfigFolder::Outcome::diagnostics(const std::map<std::string, PluginHost::Report>& reports,
                                   const std::map<std::string, Value>& values,
                                   const std::optional<std::string>& selected) const {
    static const std::vector<std::string> tools{"rex",         "tmux",  "cmux",
                                                "cmuxNightly", "herdr", "agents"};
    std::string text = "Deck: " + std::string(loaded ? "loaded" : "fallback") + ", " +
                       std::to_string(errors.size()) + " errors, " +
                       std::to_string(warnings.size()) + " warnings";
    std::string showing = "none";
    if (selected) {
        showing =
            std::find(tools.begin(), tools.end(), *selected) != tools.end() ? *selected : "custom";
    }
    text += "\nShowing: " + showing;
    for (const auto& tool : tools) {
        std::string state;
        auto report = reports.find(tool);
        if (catalog.off.contains(tool) || !catalog.manifests.contains(tool)) {
            state = "off";
        } else if (report == reports.end()) {
            state = "starting";
        } else if (report->second.state == PluginHost::State::running) {
            auto value = values.find(tool);
            if (value != values.end() && value->second.member("running") == Value(true)) {
                Value list = value->second.member("workspaces");
                const auto* workspaces = list.array();
                state = "online (" + std::to_string(workspaces ? workspaces->size() : 0) +
                        " workspaces)";
            } else {
                state = "offline";
            }
        } else {
            state = std::string(PluginHost::stateText(report->second.state));
        }
        text += "\n" + tool + ": " + state;
    }
    std::size_t reporting = 0;
    for (const auto& [name, report] : reports) {
        if (report.error || !report.problems.empty()) {
            ++reporting;
        }
    }
    text += "\nPlugins: " + std::to_string(reports.size()) + " enabled, " +
            std::to_string(reporting) + " reporting errors, " +
            std::to_string(catalog.broken.size()) + " invalid";
    return text;
}

} // namespace quorvane
