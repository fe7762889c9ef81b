#include "DeckEngine/Folder/PluginProgram.h"

#include "Text/Unicode.h"

#include <array>
#include <deque>

namespace quorvane {

namespace {

// The byte length of the line break at `at`, or 0 when none starts there.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    switch (byte) {
    case '\r':
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case 0xC2:
        return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
            unsigned char last = static_cast<unsigned char>(text[at + 2]);
            return last == 0xA8 || last == 0xA9 ? 3 : 0;
        }
        return 0;
    default:
        return 0;
    }
}

// The first `count` code points of UTF-8 text.
std::string_view prefixOfCodePoints(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            ++at;
        }
        --count;
    }
    return text.substr(0, at);
}

constexpr std::array<std::string_view, 6> statusNames{"none", "idle",  "working",
                                                      "done", "error", "blocked"};

std::string statusProblem(std::size_t index, const Value& status) {
    return "workspaces[" + std::to_string(index) + "].status: " + compactJsonText(status) +
           " isn't a status: it's one of \"blocked\", \"error\", \"done\", \"working\", "
           "\"idle\", \"none\"";
}

void checkWorkspaces(const Value& workspaces, std::vector<std::string>& problems) {
    if (workspaces.isNull()) {
        return;
    }
    const Value::Array* list = workspaces.array();
    if (list == nullptr) {
        problems.push_back("workspaces: a tool's workspaces are a list");
        return;
    }
    for (std::size_t i = 0; i < list->size() && problems.size() < PluginProgram::keptProblems;
         ++i) {
        const Value& workspace = (*list)[i];
        std::string at = "workspaces[" + std::to_string(i) + "]";
        if (workspace.object() == nullptr) {
            problems.push_back(at + ": a workspace is { id, title, status, selected }");
            continue;
        }
        const Value* id = workspace.find("id");
        if (id == nullptr || id->string() == nullptr || id->string()->empty()) {
            problems.push_back(at + ".id: a workspace's id is text, which focus gets");
        }
        const Value* status = workspace.find("status");
        if (status != nullptr && !status->isNull()) {
            std::string name = status->text();
            bool known = false;
            for (std::string_view candidate : statusNames) {
                known = known || name == candidate;
            }
            if (!known) {
                problems.push_back(statusProblem(i, *status));
            }
        }
    }
}

} // namespace

Command::Spec PluginProgram::spec(const Run& run) {
    std::vector<std::string> arguments(run.words.begin() + (run.words.empty() ? 0 : 1),
                                       run.words.end());
    arguments.insert(arguments.end(), run.extra.begin(), run.extra.end());
    return Command::Spec{.executable = run.words.empty() ? std::string() : run.words.front(),
                         .arguments = std::move(arguments),
                         .folder = run.folder,
                         .environment = {{"QUORVANE_PLUGIN", run.plugin}},
                         .timeout = run.timeout};
}

std::vector<std::string> PluginProgram::errorLines(std::string_view errors) {
    std::deque<std::string> kept;
    std::size_t start = 0;
    std::size_t at = 0;
    auto keep = [&](std::size_t end) {
        if (end > start) {
            kept.emplace_back(errors.substr(start, end - start));
            if (kept.size() > keptErrorLines) {
                kept.pop_front();
            }
        }
    };
    while (at < errors.size()) {
        std::size_t length = lineBreakAt(errors, at);
        if (length == 0) {
            ++at;
            continue;
        }
        keep(at);
        at += length;
        start = at;
    }
    keep(errors.size());
    return {kept.begin(), kept.end()};
}

std::string PluginProgram::exitText(std::int32_t status, const std::vector<std::string>& lines) {
    std::string text = "exited with status " + std::to_string(status);
    if (!lines.empty()) {
        text += ": " + lines.back();
    }
    return text;
}

std::optional<std::string> PluginProgram::argumentWord(const std::string& action,
                                                       const Value& argument) {
    if (action == "focus") {
        const Value::Object* members = argument.object();
        auto target = argument.focusTarget();
        if (members != nullptr && members->size() == 2 && target && target->agent) {
            return target->id;
        }
    }
    switch (argument.kind()) {
    case Value::Kind::null:
        return std::nullopt;
    case Value::Kind::array:
    case Value::Kind::object:
        return compactJsonText(argument);
    default:
        return argument.text();
    }
}

std::string compactJsonText(const Value& value) {
    try {
        return value.jsonText();
    } catch (const ValueJsonError&) {
        return {};
    }
}

Value parsePluginOutput(std::string_view output) {
    std::string_view trimmed = text::trimmed(output);
    if (trimmed.empty()) {
        throw Command::Failure("printed nothing: a plugin prints its values as JSON");
    }
    try {
        return Value::parseJson(trimmed);
    } catch (const ValueNestingError& error) {
        // Refused like an output too long: the value could not be kept or written.
        throw Command::Failure(std::string("printed JSON whose ") + error.what());
    } catch (const ValueJsonError&) {
        throw Command::Failure(
            "printed something that isn't JSON: " +
            std::string(prefixOfCodePoints(trimmed, PluginProgram::quotedCharacters)));
    }
}

std::vector<std::string>
checkPluginValues(const Value& value,
                  const std::optional<std::map<std::string, std::string>>& declared) {
    std::vector<std::string> problems;
    if (declared) {
        if (const Value::Object* members = value.object()) {
            for (const auto& [name, member] : *members) {
                if (problems.size() == PluginProgram::keptProblems) {
                    break;
                }
                if (!declared->contains(name)) {
                    problems.push_back(name + ": not among the values plugin.json5 names");
                }
            }
        } else {
            problems.push_back(
                "its values aren't an object { … }, which plugin.json5's values name");
        }
    }
    checkWorkspaces(value.member("workspaces"), problems);
    if (problems.size() > PluginProgram::keptProblems) {
        problems.resize(PluginProgram::keptProblems);
    }
    return problems;
}

} // namespace quorvane
