/*
 * Adds, checks and removes this app's hook entries in the settings files of the coding agents. An
 * entry counts as ours only by its command text, through isOwnHookCommand, so no other mark has to
 * be stored. connect and disconnect share one path: read the file, strip our entries, change the
 * parsed tree and hand the new text, along with the old, to settingsFile::write. isConnected and
 * isCurrent only read, and answer false where the other two would throw. The Format of each file
 * decides the keys, the time unit and the nesting that ownEntry writes.
 */
#include "AgentHooks/HookSettings.h"

#include "AgentHooks/HookCommand.h"
#include "AgentHooks/SettingsFile.h"
#include "Platform/Paths.h"
#include "Text/Utf8.h"

#include <map>
#include <sys/stat.h>

namespace quorvane {

namespace fs = std::filesystem;

namespace {

using Kind = HookSettings::Format::Kind;
using Object = SettingsJSON::Object;

SettingsJSON text(std::string value) {
    return {std::move(value)};
}

SettingsJSON number(long long value) {
    return {SettingsJSON::Number{std::to_string(value)}};
}

// stat follows links, so a link to a folder counts as a folder. A failed call gives false instead
// of an exception.
bool isDirectory(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool existsFollowingLinks(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// An object entry whose "command" or "bash" member is one of our commands.
bool isOwnEntry(const SettingsJSON& entry) {
    if (!entry.object()) {
        return false;
    }
    // Both keys are tried whatever the file's format: ownEntry writes the command under "bash" for
    // copilot and under "command" for the others.
    for (const char* key : {"command", "bash"}) {
        if (const SettingsJSON* member = entry.member(key)) {
            if (const std::string* command = member->string();
                command && isOwnHookCommand(*command)) {
                return true;
            }
        }
    }
    return false;
}

// A group's "hooks" list, when the element is an object that has one.
const SettingsJSON::Array* groupHooks(const SettingsJSON& element) {
    if (!element.object()) {
        return nullptr;
    }
    const SettingsJSON* hooks = element.member("hooks");
    return hooks != nullptr ? hooks->array() : nullptr;
}

// Looks at both layouts, entries directly in the list and entries one level down in a group's
// "hooks", so callers need not know the file's format.
bool holdsOwnEntry(const SettingsJSON::Array& list) {
    for (const SettingsJSON& element : list) {
        if (isOwnEntry(element)) {
            return true;
        }
        if (const SettingsJSON::Array* hooks = groupHooks(element)) {
            for (const SettingsJSON& item : *hooks) {
                if (isOwnEntry(item)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The settings file's root with our entries removed, from its old text; a null value for no
// text or only whitespace.
SettingsJSON stripOwnHookEntries(const std::optional<std::string>& old,
                                 std::string_view containerKey) {
    if (!old || old->find_first_not_of(" \t\r\n") == std::string::npos) {
        return {SettingsJSON::Null{}};
    }
    SettingsJSON root = parseSettingsJSON(*old);
    // A root such as a list is refused here, before connect could replace it with an object of its
    // own.
    if (!root.object()) {
        throw SettingsJSON::ParseError("it isn't a JSON object");
    }
    const SettingsJSON* found = root.member(containerKey);
    // A container that is not an object is left as it is; connect refuses it later.
    if (found == nullptr || !found->object()) {
        return root;
    }
    // The work is done on a copy, so its members can be moved out one by one while root stays
    // whole until the setMember at the end.
    SettingsJSON container = *found;
    Object kept;
    bool removedMembers = false;
    for (SettingsJSON::Member& member : *container.object()) {
        // Members that are not lists, such as "enabled", are carried over and keep their place.
        const SettingsJSON::Array* list = member.value.array();
        if (list == nullptr) {
            kept.push_back(std::move(member));
            continue;
        }
        SettingsJSON::Array rebuilt;
        for (const SettingsJSON& element : *list) {
            if (isOwnEntry(element)) {
                continue;
            }
            const SettingsJSON::Array* hooks = groupHooks(element);
            // A group without an entry of ours is copied unchanged, even when its own "hooks" list
            // is empty.
            if (hooks == nullptr || !holdsOwnEntry(*hooks)) {
                rebuilt.push_back(element);
                continue;
            }
            SettingsJSON::Array remaining;
            for (const SettingsJSON& item : *hooks) {
                if (!isOwnEntry(item)) {
                    remaining.push_back(item);
                }
            }
            // A group that held only our entries goes entirely, with its other members. With one
            // foreign hook beside ours, the group stays and keeps that hook.
            if (!remaining.empty()) {
                SettingsJSON group = element;
                group.setMember("hooks", SettingsJSON{std::move(remaining)});
                rebuilt.push_back(std::move(group));
            }
        }
        // Only a list that our removal emptied loses its event. A list that was already [] stays,
        // so the user's file keeps its form.
        if (!list->empty() && rebuilt.empty()) {
            removedMembers = true;
            continue;
        }
        // list points into member.value, so this assignment must come after the last use of list.
        member.value = SettingsJSON{std::move(rebuilt)};
        kept.push_back(std::move(member));
    }
    // The container follows the same rule: it is dropped only when removing our entries left it
    // without members. A container that was {} from the start is written back as {}.
    if (!kept.empty() || !removedMembers) {
        root.setMember(containerKey, SettingsJSON{std::move(kept)});
    } else {
        root.setMember(containerKey, std::nullopt);
    }
    return root;
}

// The member of an entry that holds its time-out.
const char* timeoutKey(const HookSettings::Format& format) {
    return format.kind == Kind::copilot ? "timeoutSec" : "timeout";
}

// An entry's time-out of `seconds`, in the file's unit.
long long timeoutValue(const HookSettings::Format& format, int seconds) {
    // Widened before the multiplication, so the product is not computed in int. With Gemini's unit
    // of 1000, 5 seconds become 5000; with a unit of 1 they stay 5.
    return static_cast<long long>(seconds) * format.timeoutUnit;
}

// The entry of ours for one event, in the file's format.
SettingsJSON ownEntry(const HookSettings::Format& format, std::string command, int seconds) {
    SettingsJSON timeout = number(timeoutValue(format, seconds));
    switch (format.kind) {
    // The hook is wrapped in a group of its own, as in {"hooks": [{"type": "command", ...}]}; the
    // other formats put the entry directly in the event's list.
    case Kind::groups: {
        Object hook{{"type", text("command")}};
        // Of the formats defined here only gemini() has the unit 1000, so the name member goes
        // into Gemini's hooks alone.
        if (format.timeoutUnit == 1000) {
            hook.push_back({"name", text("quorvane")});
        }
        hook.push_back({"command", text(std::move(command))});
        hook.push_back({timeoutKey(format), std::move(timeout)});
        return {
            Object{{"hooks", SettingsJSON{SettingsJSON::Array{SettingsJSON{std::move(hook)}}}}}};
    }
    case Kind::cursor:
        return {Object{{"command", text(std::move(command))},
                       {timeoutKey(format), std::move(timeout)}}};
    case Kind::copilot:
        return {Object{{"type", text("command")},
                       {"bash", text(std::move(command))},
                       {timeoutKey(format), std::move(timeout)}}};
    case Kind::antigravity:
        return {Object{{"type", text("command")},
                       {"command", text(std::move(command))},
                       {timeoutKey(format), std::move(timeout)}}};
    }
    return {};
}

// The file's text, or none when it does not exist. A file that is not UTF-8 is refused rather
// than rewritten with replacement characters.
std::optional<std::string> readSettings(const fs::path& resolved) {
    std::optional<std::string> text = settingsFile::read(resolved);
    if (text && !text::isValidUtf8(*text)) {
        throw SettingsJSON::ParseError("it isn't UTF-8 text");
    }
    return text;
}

} // namespace

bool containsOwnHooks(const SettingsJSON* container) {
    if (container == nullptr || !container->object()) {
        return false;
    }
    if (const SettingsJSON* enabled = container->member("enabled")) {
        // Only a boolean false switches the container off. With true, or a value of another type,
        // the lists are still searched.
        if (const bool* flag = enabled->boolean(); flag != nullptr && !*flag) {
            return false;
        }
    }
    for (const SettingsJSON::Member& member : *container->object()) {
        if (const SettingsJSON::Array* list = member.value.array(); list && holdsOwnEntry(*list)) {
            return true;
        }
    }
    return false;
}

const std::vector<HookSettings>& HookSettings::all() {
    static const std::vector<HookSettings> entries = [] {
        // The result of find is dereferenced without a check, so each id used here must exist in
        // the HookAgent tables.
        auto agent = [](std::string_view id) { return *HookAgent::find(id); };
        return std::vector<HookSettings>{
            {agent("claude"), ".claude", ".claude/settings.json", {Kind::groups, 1}},
            {agent("codex"),
             ".codex",
             ".codex/hooks.json",
             {Kind::groups, 1},
             {{"Interrupt", 3}, {"SessionEnd", 3}}},
            {agent("cursor"), ".cursor", ".cursor/hooks.json", {Kind::cursor, 1}},
            {agent("copilot"), ".copilot", ".copilot/hooks/quorvane.json", {Kind::copilot, 1}},
            {agent("agy"),
             ".gemini/antigravity-cli",
             ".gemini/config/hooks.json",
             {Kind::antigravity, 1}},
        };
    }();
    return entries;
}

// Kept apart from all(), so that a ".gemini" folder alone does not make installed() list it.
const HookSettings& HookSettings::gemini() {
    static const HookSettings entry{
        *HookAgent::find("gemini"), ".gemini", ".gemini/settings.json", {Kind::groups, 1000}};
    return entry;
}

std::vector<HookSettings> HookSettings::installed(const fs::path& home) {
    std::vector<HookSettings> present;
    for (const HookSettings& entry : all()) {
        if (entry.isInstalled(home)) {
            present.push_back(entry);
        }
    }
    // Gemini is asked for its entries rather than its folder; once disconnect has removed them, it
    // drops out of the list.
    if (gemini().isConnected(home)) {
        present.push_back(gemini());
    }
    return present;
}

fs::path HookSettings::link(const fs::path& home) {
    return paths::applicationSupportPath(home) / "quorvane-hook";
}

void HookSettings::overwrite(const fs::path& path, std::string_view bytes) {
    settingsFile::overwrite(path, bytes);
}

std::string_view HookSettings::containerKey() const {
    return format.kind == Kind::antigravity ? "quorvane" : "hooks";
}

bool HookSettings::isInstalled(const fs::path& home) const {
    if (format.kind == Kind::antigravity) {
        // For Antigravity one of these three folders is enough. The loop variable hides the member
        // of the same name, so a change to that member has no effect on this check.
        for (const char* folder :
             {".gemini/antigravity-cli", ".gemini/antigravity", ".gemini/antigravity-ide"}) {
            if (isDirectory(home / folder)) {
                return true;
            }
        }
        return false;
    }
    // Anything at this path counts, not just a folder, but a link whose target is gone does not.
    return existsFollowingLinks(home / folder);
}

bool HookSettings::isConnected(const fs::path& home) const {
    // Text that is not UTF-8 or not JSON ends up as false here, so one broken file does not stop
    // installed() from listing the other agents.
    try {
        auto text = readSettings(settingsFile::resolveSymlinks(home / file));
        if (!text) {
            return false;
        }
        SettingsJSON root = parseSettingsJSON(*text);
        return containsOwnHooks(root.member(containerKey()));
    } catch (const std::exception&) {
        return false;
    }
}

int HookSettings::timeoutSeconds(std::string_view event) const {
    // For codex, "SessionEnd" gives 3 and "Stop", which is not listed, falls through to 5.
    for (const auto& [name, seconds] : shortTimeouts) {
        if (name == event) {
            return seconds;
        }
    }
    return 5;
}

std::string HookSettings::hookCommand(std::string_view event, const fs::path& hook) const {
    // The qualified name is needed: inside the class, a plain hookCommand would find this member
    // function instead of the free one.
    return quorvane::hookCommand(agent.id, event, hook.string());
}

// Builds two maps from event to a list of "command timeout n" texts, one from the file and one
// from the agent's table, and compares them whole. Entries of other programs are left out of the
// first map, so they don't affect the answer.
bool HookSettings::isCurrent(const Install& install) const {
    try {
        auto text = readSettings(settingsFile::resolveSymlinks(install.home / file));
        if (!text) {
            return false;
        }
        SettingsJSON root = parseSettingsJSON(*text);
        const SettingsJSON* container = root.member(containerKey());
        if (container == nullptr || !container->object()) {
            return false;
        }
        std::map<std::string, std::vector<std::string>> found;
        auto collect = [&](const std::string& event, const SettingsJSON& item) {
            if (!item.object()) {
                return;
            }
            for (const char* key : {"command", "bash"}) {
                const SettingsJSON* member = item.member(key);
                const std::string* command = member != nullptr ? member->string() : nullptr;
                if (command != nullptr && isOwnHookCommand(*command)) {
                    const SettingsJSON* timeout = item.member(timeoutKey(format));
                    // The time-out is compared by its literal text, so 5.0 is not current where 5
                    // is expected. A missing time-out, or one that is not a number, becomes
                    // "none", which equals no expected text.
                    const auto* seconds = timeout != nullptr
                                              ? std::get_if<SettingsJSON::Number>(&timeout->value)
                                              : nullptr;
                    found[event].push_back(*command + " timeout " +
                                           (seconds != nullptr ? seconds->literal : "none"));
                }
            }
        };
        for (const SettingsJSON::Member& member : *container->object()) {
            const SettingsJSON::Array* list = member.value.array();
            if (list == nullptr) {
                continue;
            }
            for (const SettingsJSON& element : *list) {
                // An element without a "hooks" list is taken as an entry itself, which covers the
                // formats without groups.
                if (const SettingsJSON::Array* hooks = groupHooks(element)) {
                    for (const SettingsJSON& item : *hooks) {
                        collect(member.key, item);
                    }
                } else {
                    collect(member.key, element);
                }
            }
        }
        std::map<std::string, std::vector<std::string>> expected;
        for (const std::string& event : agent.events()) {
            expected[event] = {hookCommand(event, install.hook) + " timeout " +
                               std::to_string(timeoutValue(format, timeoutSeconds(event)))};
        }
        // Equality covers every difference at once: a missing event, a second copy of our entry
        // (two texts against one), an entry under an event the table lacks, an old helper path or
        // another time-out.
        return found == expected;
    } catch (const std::exception&) {
        return false;
    }
}

// Strips our old entries first and then appends new ones, so connecting twice leaves one entry per
// event and a changed helper path replaces the old one. Each refusal of the file's content is
// thrown before settingsFile::write, which is the last step.
void HookSettings::connect(const Install& install) const {
    fs::path path = install.home / file;
    fs::path resolved = settingsFile::resolveSymlinks(path);
    std::optional<std::string> old = readSettings(resolved);
    SettingsJSON root = stripOwnHookEntries(old, containerKey());
    // Without old text the strip gives a null value, and the file starts from an empty object.
    if (!root.object()) {
        root = {Object{}};
    }
    // Checked after the strip, which is possible because "enabled" is not a list and so survives
    // it. Entries added to a group that is switched off would not count as connected.
    if (format.kind == Kind::antigravity) {
        const SettingsJSON* group = root.member("quorvane");
        const SettingsJSON* enabled = group != nullptr ? group->member("enabled") : nullptr;
        if (enabled != nullptr && enabled->boolean() != nullptr && !*enabled->boolean()) {
            throw SettingsJSON::ParseError("the quorvane hook group is disabled in Antigravity");
        }
    }
    // A version that the file already has is kept, whatever its value.
    if ((format.kind == Kind::cursor || format.kind == Kind::copilot) &&
        root.member("version") == nullptr) {
        root.setMember("version", number(1));
    }
    SettingsJSON container{Object{}};
    if (const SettingsJSON* found = root.member(containerKey())) {
        if (!found->object()) {
            throw SettingsJSON::ParseError("its hooks aren't an object");
        }
        // A copy again, because found points into root, and root is changed only once all events
        // are in place.
        container = *found;
    }
    // Hooks of others under the same event keep their order, and ours goes last. An event not yet
    // in the container gets a new list.
    for (const std::string& event : agent.events()) {
        SettingsJSON list{SettingsJSON::Array{}};
        if (const SettingsJSON* found = container.member(event)) {
            if (!found->array()) {
                throw SettingsJSON::ParseError("its " + event + " hooks aren't a list");
            }
            list = *found;
        }
        // std::get can't throw here: list is either the new empty array or a copy of a value just
        // checked to be one.
        std::get<SettingsJSON::Array>(list.value)
            .push_back(ownEntry(format, hookCommand(event, install.hook), timeoutSeconds(event)));
        container.setMember(event, std::move(list));
    }
    root.setMember(containerKey(), std::move(container));
    settingsFile::write(writeSettingsJSON(root) + "\n", old, path, resolved);
}

void HookSettings::disconnect(const fs::path& home) const {
    fs::path path = home / file;
    fs::path resolved = settingsFile::resolveSymlinks(path);
    std::optional<std::string> old = readSettings(resolved);
    if (!old) {
        return;
    }
    SettingsJSON parsed = parseSettingsJSON(*old);
    // Returning here leaves a file without our entries byte for byte as it is, where parsing and
    // writing it again could change its layout.
    if (!containsOwnHooks(parsed.member(containerKey()))) {
        return;
    }
    SettingsJSON root = stripOwnHookEntries(old, containerKey());
    std::optional<std::string> newText;
    // Stays true for a root without members too, so both {} and an object holding just "version"
    // count as having nothing left.
    bool onlyVersion = true;
    if (const Object* members = root.object()) {
        for (const SettingsJSON::Member& member : *members) {
            onlyVersion = onlyVersion && member.key == "version";
        }
    }
    // Only for copilot can newText stay unset: connect adds "version" itself, so a file with
    // nothing else has no content to keep. The other formats get their remaining text written,
    // even if that is just {}.
    if (format.kind != Kind::copilot || !onlyVersion) {
        // The final newline follows the old text, whereas connect ends the file with one in any
        // case.
        newText = writeSettingsJSON(root) + (old->ends_with("\n") ? "\n" : "");
    }
    settingsFile::write(newText, old, path, resolved);
}

} // namespace quorvane
