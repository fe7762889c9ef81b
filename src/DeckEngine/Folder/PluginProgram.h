#pragma once

#include "DeckEngine/Language/Value.h"
#include "Process/Command.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// How a plugin's program is run, and what is made of what it prints: shared by the plugin host
// and by script-defined terminal tools.
struct PluginProgram {
    // The time limit of every run, action and tool script.
    static constexpr std::chrono::seconds timeLimit{30};
    // How many standard-error lines a run keeps.
    static constexpr std::size_t keptErrorLines = 10;
    // How many problems one output keeps.
    static constexpr std::size_t keptProblems = 20;
    // How much of an output that isn't JSON is quoted.
    static constexpr std::size_t quotedCharacters = 120;

    // One run of a program.
    struct Run {
        // The plugin's name, handed to the program as QUORVANE_PLUGIN.
        std::string plugin;
        // The program, then its arguments (not empty).
        std::vector<std::string> words;
        // Appended to the arguments.
        std::vector<std::string> extra{};
        // The working folder; a relative program path counts from it.
        std::filesystem::path folder;
        std::chrono::duration<double> timeout = timeLimit;
    };

    // The command of a run: no standard input, the plugin's variable added.
    static Command::Spec spec(const Run& run);

    // The last `keptErrorLines` non-empty lines of a standard error. Lines end at a line
    // feed, a carriage return (alone or before a line feed), a vertical tab, a form feed, a
    // next-line or a Unicode line or paragraph separator.
    static std::vector<std::string> errorLines(std::string_view errors);

    // "exited with status <status>", with ": " and the last line when there is one.
    static std::string exitText(std::int32_t status, const std::vector<std::string>& lines);

    // The word that an action's argument adds to the command, or none for null: a list or an
    // object as compact JSON, anything else as its text. A "focus" argument of just an id and
    // a true agent flag gives the id alone.
    static std::optional<std::string> argumentWord(const std::string& action,
                                                   const Value& argument);
};

// The compact JSON text of a value (sorted keys, "/" unescaped), or the empty text when it
// holds a number that JSON cannot write.
std::string compactJsonText(const Value& value);

// The value that a plugin printed: its standard output, trimmed, as strict JSON. Throws
// Command::Failure when nothing or something other than JSON was printed, or JSON nested deeper
// than Value::maxJsonDepth.
Value parsePluginOutput(std::string_view output);

// The problems of a printed value, at most `keptProblems`: members that the declared values
// lack (when values are declared) and a malformed "workspaces".
std::vector<std::string>
checkPluginValues(const Value& value,
                  const std::optional<std::map<std::string, std::string>>& declared);

} // namespace quorvane
