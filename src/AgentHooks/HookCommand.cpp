/*
 * Writes the shell commands of hook entries and later tells them apart from other commands.
 * hookCommand and currentForm describe the same text, so a change to one needs the same change in
 * the other, or HookSettings no longer finds the entries it wrote.
 */
#include "AgentHooks/HookCommand.h"

#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace quorvane {

namespace {

// A single-quoted path ending in "/quorvane-hook".
#define QUOTED_HELPER R"('[^']*(?:'\\''[^']*)*/quorvane-hook')"

// Without the guard: the quoted path, an agent id and an event name.
constexpr const char* olderForm = QUOTED_HELPER R"( [a-z]+ [A-Za-z]+)";
// The current form, with or without Cursor's echo.
constexpr const char* currentForm =
    R"(\[ ! -x )" QUOTED_HELPER R"( \] (?:&& echo '[^']*' )?\|\| exec )" QUOTED_HELPER
    R"( [a-z]+ [A-Za-z]+)";

#undef QUOTED_HELPER

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    // A pattern that does not compile becomes null, which matchesWhole treats as no match.
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

bool matchesWhole(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
    if (pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status)) {
        return false;
    }
    // matches() needs the entire text to fit, so a command with "; ls" added at its end is not
    // ours.
    bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

} // namespace

std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single-quoted shell string can't contain a quote, so this ends the string, adds an
            // escaped quote and opens a new string: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out += "'";
    return out;
}

std::string hookCommand(std::string_view agentID, std::string_view event,
                        std::string_view helperPath) {
    std::string quoted = shellQuoted(helperPath);
    std::string run = quoted + " " + std::string(agentID) + " " + std::string(event);
    if (agentID == "cursor" && event == "beforeSubmitPrompt") {
        return "[ ! -x " + quoted + " ] && echo '{\"continue\":true}' || exec " + run;
    }
    // When the helper is gone, the negated test succeeds, exec is skipped and the command ends
    // with status 0 rather than as a failed hook.
    return "[ ! -x " + quoted + " ] || exec " + run;
}

bool isOwnHookCommand(std::string_view command) {
    static const auto older = compile(olderForm);
    static const auto current = compile(currentForm);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(command.data(), static_cast<std::int32_t>(command.size())));
    return matchesWhole(older.get(), text) || matchesWhole(current.get(), text);
}

} // namespace quorvane
