/*
 * Maps a program name, an argument list or a script path to an agent id, and ids to display names.
 * The command name is tried first; failing that, the foreground argument lists are walked from
 * program through interpreter options to the script or module being run. A candidate is reduced to
 * a lower-case base name for the alias table, and a path without a known name is compared with
 * package layouts. A separate function strips the status glyph from terminal titles.
 */
#include "AgentStatus/AgentIdentity.h"

#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <algorithm>
#include <array>
#include <map>
#include <unicode/uchar.h>
#include <utility>

namespace quorvane {

namespace {

using namespace std::string_view_literals;

const std::map<std::string_view, std::string_view, std::less<>>& displayNames() {
    static const std::map<std::string_view, std::string_view, std::less<>> names{
        {"claude", "Claude Code"},  {"codex", "Codex"},    {"gemini", "Gemini CLI"},
        {"copilot", "Copilot CLI"}, {"cursor", "Cursor"},  {"agy", "Antigravity"},
        {"opencode", "OpenCode"},   {"kimi", "Kimi Code"}, {"qwen", "Qwen Code"},
        {"qodercli", "Qoder"},
    };
    return names;
}

// The groups are turned round into a map from alias to agent id. Keys must be lower case and
// without a listed suffix, because agentAlias looks them up after normalizedName; emplace keeps
// the first agent should a name appear twice.
const std::map<std::string_view, std::string_view, std::less<>>& aliases() {
    static const auto table = [] {
        const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> groups{
            {"pi", {"pi"}},
            {"claude", {"claude", "claude-code"}},
            {"codex", {"codex"}},
            {"gemini", {"gemini"}},
            {"cursor", {"cursor", "cursor-agent"}},
            {"devin", {"devin", "devin-cli", "devin cli"}},
            {"agy", {"agy", "antigravity", "antigravity-cli"}},
            {"cline", {"cline", ".cline"}},
            {"opencode", {"opencode", "opencode2", "open-code"}},
            {"copilot", {"copilot", "github-copilot", "ghcs"}},
            {"kimi", {"kimi", "kimi-code", "kimi code"}},
            {"kiro", {"kiro", "kiro-cli"}},
            {"droid", {"droid"}},
            {"amp", {"amp", "amp-local"}},
            {"grok", {"grok", "grok-build"}},
            {"hermes", {"hermes", "hermes-agent"}},
            {"kilo", {"kilo", "kilo-code", "kilo code"}},
            {"qodercli", {"qodercli", "qoderclicn", "qoder", "qodercn"}},
            {"qwen", {"qwen", "qwen-code", "qwen code"}},
            {"letta", {"letta", "letta-code", "letta code"}},
            {"maki", {"maki"}},
            {"muse", {"muse", "muse-code", "muse-cli"}},
        };
        std::map<std::string_view, std::string_view, std::less<>> out;
        for (const auto& [agent, names] : groups) {
            for (std::string_view name : names) {
                out.emplace(name, agent);
            }
        }
        return out;
    }();
    return table;
}

constexpr std::array interpreters{"node"sv, "bun"sv, "sh"sv, "bash"sv, "zsh"sv, "fish"sv};
// Meeting one of these ends the search with no agent, as inline code (sh -c, node -e) names no
// script.
constexpr std::array endingArguments{"-e"sv, "--eval"sv, "-p"sv, "--print"sv, "-c"sv};
// Each of these takes the next argument as its value, which is skipped so that the x.js of "node
// --require x.js" is not taken for the script. A joined form such as "--require=x.js" is not
// listed and is passed over as an ordinary option.
constexpr std::array optionsWithValue{
    "-r"sv,        "--require"sv,    "--import"sv,   "--loader"sv,     "--experimental-loader"sv,
    "-C"sv,        "--conditions"sv, "--env-file"sv, "--input-type"sv, "--title"sv,
    "--preload"sv, "-W"sv,           "-X"sv};
constexpr std::array suffixes{".exe"sv, ".cmd"sv, ".bat"sv, ".ps1"sv, ".js"sv};

struct PackagePath {
    std::string_view agent;
    std::vector<std::string_view> components;
};

// Matched against the last components of a path, in lower case but with file extensions intact.
const std::vector<PackagePath>& pathsAtEnd() {
    static const std::vector<PackagePath> paths{
        {"pi", {"node_modules", "@earendil-works", "pi-coding-agent", "dist", "cli.js"}},
        {"pi", {"node_modules", "@earendil-works", "pi-coding-agent", "dist", "bundle", "cli.js"}},
        {"kimi", {"node_modules", "@moonshot-ai", "kimi-code", "dist", "main.mjs"}},
    };
    return paths;
}

// Matched anywhere in a path after normalizedName, which is why the last component is "index"
// without an extension.
const PackagePath& qwenPath() {
    static const PackagePath path{"qwen",
                                  {"node_modules", "@qwen-code", "qwen-code", "dist", "index"}};
    return path;
}

const PackagePath& lettaPath() {
    static const PackagePath path{"letta", {"node_modules", "@letta-ai", "letta-code", "letta"}};
    return path;
}

template <class List> bool contains(const List& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Returns views into the given text. Empty parts are dropped, so "/usr//bin/" gives "usr" and
// "bin", and both slash kinds split on every platform.
std::vector<std::string_view> components(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

// A text that is empty or all separators has no parts and comes back whole.
std::string_view baseName(std::string_view text) {
    auto parts = components(text);
    return parts.empty() ? text : parts.back();
}

// Space separators and the tab, not line breaks.
bool isBlank(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string_view trimBlanks(std::string_view text) {
    std::u32string points = text::toCodePoints(text);
    std::size_t start = 0;
    std::size_t end = points.size();
    while (start < end && isBlank(points[start])) {
        ++start;
    }
    while (end > start && isBlank(points[end - 1])) {
        --end;
    }
    // Count the bytes of the trimmed code points to slice the original text.
    std::size_t head = text::fromCodePoints(std::u32string_view(points).substr(0, start)).size();
    std::size_t tail = text::fromCodePoints(std::u32string_view(points).substr(end)).size();
    return text.substr(head, text.size() - head - tail);
}

// At most one suffix goes: "Node.EXE" gives "node", while "x.js.cmd" gives "x.js". Lower-casing
// comes first because the suffixes are compared in lower case.
std::string normalizedName(std::string_view text) {
    std::string name = text::lowercased(trimBlanks(text));
    for (std::string_view suffix : suffixes) {
        if (name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    return name;
}

std::optional<std::string> agentAlias(std::string_view text) {
    std::string name = normalizedName(baseName(text));
    if (auto found = aliases().find(name); found != aliases().end()) {
        return std::string(found->second);
    }
    // Besides the table, "muse-bin" followed directly by a numeric character is accepted, so
    // "muse-bin2" passes but plain "muse-bin" does not.
    constexpr std::string_view museBin = "muse-bin";
    if (name.starts_with(museBin) && name.size() > museBin.size()) {
        std::u32string rest = text::toCodePoints(std::string_view(name).substr(museBin.size()));
        if (!rest.empty() && text::isNumeric(rest[0])) {
            return "muse";
        }
    }
    return std::nullopt;
}

// Accepts "python" followed by nothing or by numeric groups joined with single dots. groupOpen
// says that the current group has a character: "3.12" ends with it set, while "3." ends with it
// cleared and "3..1" fails at the second dot.
bool isPythonName(std::string_view name) {
    if (!name.starts_with("python")) {
        return false;
    }
    std::u32string rest = text::toCodePoints(name.substr(6));
    bool groupOpen = false;
    for (char32_t c : rest) {
        if (c == U'.') {
            if (!groupOpen) {
                return false;
            }
            groupOpen = false;
        } else if (text::isNumeric(c)) {
            groupOpen = true;
        } else {
            return false;
        }
    }
    return rest.empty() || groupOpen;
}

bool componentsMatch(const std::vector<std::string>& parts, std::size_t at,
                     const std::vector<std::string_view>& sequence) {
    // The subtraction is unsigned, so `at` must not exceed parts.size(); the calls below keep to
    // that.
    if (parts.size() - at < sequence.size()) {
        return false;
    }
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (parts[at + i] != sequence[i]) {
            return false;
        }
    }
    return true;
}

// Works in two passes over the lower-cased components. The end-of-path layouts come first because
// they include extensions that normalizedName would strip, turning "cli.js" into "cli"; the other
// two are then sought from each position of the normalized parts.
std::optional<std::string> agentFromPackagePath(std::string_view text) {
    std::vector<std::string> parts;
    for (std::string_view part : components(text)) {
        parts.push_back(text::lowercased(part));
    }
    for (const PackagePath& path : pathsAtEnd()) {
        // Without this size check the starting index would wrap round for a path shorter than the
        // layout.
        if (parts.size() >= path.components.size() &&
            componentsMatch(parts, parts.size() - path.components.size(), path.components)) {
            return std::string(path.agent);
        }
    }
    for (std::string& part : parts) {
        part = normalizedName(part);
    }
    for (std::size_t at = 0; at < parts.size(); ++at) {
        if (componentsMatch(parts, at, qwenPath().components)) {
            return std::string(qwenPath().agent);
        }
        if (componentsMatch(parts, at, lettaPath().components)) {
            return std::string(lettaPath().agent);
        }
    }
    return std::nullopt;
}

// Quotes are stripped from both ends without being paired. An option or an empty rest names no
// agent; otherwise the base name is tried as an alias before the whole path is tried as a package.
std::optional<std::string> agentFromArgument(std::string_view argument) {
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    while (!argument.empty() && isQuote(argument.front())) {
        argument.remove_prefix(1);
    }
    while (!argument.empty() && isQuote(argument.back())) {
        argument.remove_suffix(1);
    }
    if (argument.empty() || argument.front() == '-') {
        return std::nullopt;
    }
    if (auto agent = agentAlias(argument)) {
        return agent;
    }
    return agentFromPackagePath(argument);
}

} // namespace

std::optional<std::string> AgentIdentity::agent(std::string_view command,
                                                const ForegroundArguments& foreground) {
    if (auto agent = agentAlias(command)) {
        return agent;
    }
    if (!foreground) {
        return std::nullopt;
    }
    for (const auto& arguments : foreground()) {
        if (auto agent = agentFromArguments(arguments)) {
            return agent;
        }
    }
    return std::nullopt;
}

std::optional<std::string>
AgentIdentity::agentFromArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    // Tried before the interpreter check, so an agent started directly needs no script argument.
    if (auto agent = agentFromArgument(arguments[0])) {
        return agent;
    }
    std::string interpreter = normalizedName(baseName(arguments[0]));
    bool python = isPythonName(interpreter);
    // Another program ends the search here, so its arguments cannot be mistaken for an agent.
    if (!python && !contains(interpreters, interpreter)) {
        return std::nullopt;
    }
    // Walks past options to the first plain argument. For node, --title, x, /opt/codex the value x
    // is skipped and the script yields "codex".
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A module name is looked up as an alias alone, with no package path tried; "-m" as the
        // last argument gives none. For other interpreters "-m" is an ordinary option.
        if (python && argument == "-m") {
            return i + 1 < arguments.size() ? agentAlias(arguments[i + 1]) : std::nullopt;
        }
        if (contains(endingArguments, argument)) {
            return std::nullopt;
        }
        if (contains(optionsWithValue, argument)) {
            ++i;
            continue;
        }
        if (argument.starts_with('-')) {
            continue;
        }
        // The first plain argument decides even when it names no agent, because later ones belong
        // to the script.
        return agentFromArgument(argument);
    }
    return std::nullopt;
}

std::string AgentIdentity::displayName(std::string_view agentID) {
    if (auto found = displayNames().find(agentID); found != displayNames().end()) {
        return std::string(found->second);
    }
    if (agentID.empty()) {
        return {};
    }
    // The whole first grapheme is upper-cased, not the first byte, so a character of several bytes
    // stays intact: "droid" becomes "Droid".
    auto bounds = text::graphemeBoundaries(agentID);
    std::size_t first = bounds.size() > 1 ? bounds[1] : agentID.size();
    return text::uppercased(agentID.substr(0, first)) + std::string(agentID.substr(first));
}

std::optional<std::string> agentTopic(std::string_view title) {
    auto bounds = text::graphemeBoundaries(title);
    if (bounds.size() < 3) {
        return std::nullopt;
    }
    std::string_view first = title.substr(0, bounds[1]);
    std::string_view second = title.substr(bounds[1], bounds[2] - bounds[1]);
    // A character is ASCII only when all its scalars are: a keycap emoji starts with a digit.
    bool ascii = std::all_of(first.begin(), first.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || second != " ") {
        return std::nullopt;
    }
    std::u32string scalars = text::toCodePoints(first);
    // A letter followed by a space is taken as ordinary text and refused, with Greek small pi let
    // through as the one exception.
    if (first != "\u03C0" && text::isAlphabetic(scalars[0])) {
        return std::nullopt;
    }
    std::string_view rest = title.substr(bounds[2]);
    // The title "● - Fix tests" thus gives "Fix tests"; the dash goes just when a space follows
    // it.
    if (rest.starts_with("- ")) {
        rest.remove_prefix(2);
    }
    return std::string(rest);
}

} // namespace quorvane
