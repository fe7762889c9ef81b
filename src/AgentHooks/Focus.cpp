/*
 * Finds what to open for an agent workspace and opens it. readLockFiles and editorWindows turn the
 * IDE lock files into a list of live windows, which target compares with the workspace's folder.
 * target only decides, and falls back to the plain application when it finds no window or
 * conversation; open then carries the decision out.
 */
#include "AgentHooks/Focus.h"

#include "Desktop/Opener.h"
#include "Desktop/TerminalApp.h"
#include "Platform/FileBytes.h"
#include "Platform/Paths.h"
#include "Workspaces/LocalFolder.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

// The path made absolute-looking and standardized: "." and ".." resolved lexically, no
// trailing slash.
std::string standardized(const std::string& path) {
    // Purely textual, so symbolic links are not followed: "/a/./b/../c/" becomes "/a/c". The loop
    // stops at one character to keep the root "/".
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encodes every byte outside the unreserved characters and `allowed`.
std::string percentEncoded(std::string_view text, std::string_view allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The bytes must be unsigned: a negative char would shift to a negative index into hex. Text
    // beyond ASCII is encoded byte by byte, so "é" in UTF-8 becomes "%C3%A9".
    for (unsigned char c : text) {
        if (isUnreserved(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0xf]);
        }
    }
    return encoded;
}

// What a URL's path segment and its query may hold unencoded besides the unreserved
// characters.
constexpr std::string_view pathSegmentAllowed = "!$&'()*+,=:@";
constexpr std::string_view queryAllowed = "!$&'()*+,;=:@/?";

} // namespace

std::optional<Focus::Lock> Focus::Lock::decode(std::string_view bytes) {
    // With exceptions turned off, malformed text yields a discarded value instead of throwing.
    auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    auto pid = json.find("pid");
    auto name = json.find("ideName");
    auto folders = json.find("workspaceFolders");
    if (pid == json.end() || !pid->is_number_integer() || name == json.end() ||
        !name->is_string() || folders == json.end() || !folders->is_array()) {
        return std::nullopt;
    }
    // The range is checked before narrowing, since 4294967301 would otherwise become 5 and name
    // another process. Unsigned numbers are tested as such first, because a huge one read as int64
    // could turn negative.
    if (pid->is_number_unsigned()
            ? pid->get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
            : pid->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                  pid->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    Lock lock{static_cast<std::int32_t>(pid->get<std::int64_t>()), name->get<std::string>(), {}};
    for (const auto& folder : *folders) {
        if (!folder.is_string()) {
            // A single entry that is not a string rejects the whole lock, not just that folder.
            return std::nullopt;
        }
        lock.workspaceFolders.push_back(folder.get<std::string>());
    }
    return lock;
}

std::vector<EditorWindow> Focus::editorWindows(const std::vector<std::string>& lockFiles,
                                               const std::function<bool(std::int32_t)>& alive) {
    std::vector<EditorWindow> windows;
    for (const auto& bytes : lockFiles) {
        auto lock = Lock::decode(bytes);
        // A lock file can outlast its editor, hence the question whether the process lives. One
        // undecodable file is skipped without losing the others.
        if (lock && !lock->workspaceFolders.empty() && alive(lock->pid)) {
            windows.push_back(EditorWindow{lock->ideName, lock->workspaceFolders});
        }
    }
    return windows;
}

std::vector<std::string> Focus::readLockFiles() {
    return readLockFiles(paths::home() / ".claude" / "ide");
}

std::vector<std::string> Focus::readLockFiles(const std::filesystem::path& folder) {
    constexpr std::size_t maxLockFileBytes = 1024 * 1024;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A missing folder sets the error at once and leaves the list empty; an error midway ends the
    // loop but keeps the files found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".lock") {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no defined order, so sorting makes the order of the windows
    // repeatable.
    std::sort(files.begin(), files.end());
    std::vector<std::string> contents;
    for (const auto& file : files) {
        // Only a regular file within the limit is read.
        if (auto text = readFileBytes(file, maxLockFileBytes)) {
            contents.push_back(std::move(*text));
        }
    }
    return contents;
}

std::optional<FocusTarget>
Focus::target(const AgentWorkspace& workspace, const std::vector<EditorWindow>& windows,
              const std::function<std::optional<std::string>(const std::string&)>& desktopSession) {
    if (!workspace.app) {
        return std::nullopt;
    }
    const std::string& bundleID = workspace.app->bundleID;

    auto editor = std::find_if(editors.begin(), editors.end(),
                               [&](const auto& entry) { return entry.first == bundleID; });
    if (editor != editors.end()) {
        // Only an absolute existing folder is handed to the opener.
        if (localFolder(workspace.folder)) {
            std::string folder = standardized(workspace.folder);
            auto matches = [&](const std::vector<std::string>& folders) {
                // A window with several folders does not match, even when one of them is the
                // workspace's. Both sides are standardized, so a trailing slash makes no
                // difference.
                return folders.size() == 1 && standardized(folders.front()) == folder;
            };
            bool found = std::any_of(windows.begin(), windows.end(), [&](const EditorWindow& w) {
                return w.editor == editor->second && matches(w.folders);
            });
            // The roots that the sessions reported stand in when no lock file names the window.
            found = found || std::any_of(workspace.sessions.begin(), workspace.sessions.end(),
                                         [&](const AgentSession& s) { return matches(s.roots); });
            if (found) {
                return FocusTarget::folder(bundleID, workspace.folder);
            }
        }
        // Without a known window for the folder, the editor is only brought forward and not handed
        // the folder.
        return FocusTarget::app(bundleID);
    }

    if (bundleID == codexDesktop) {
        const std::string& codex = HookAgent::codex().name;
        // The sessions are sorted most urgent first, so the first match is the most urgent
        // conversation.
        for (const auto& session : workspace.sessions) {
            if (session.agent == codex) {
                // A slash is not allowed in the segment, so an id "a/b" becomes "a%2Fb" and cannot
                // split the path.
                return FocusTarget::url("codex://threads/" +
                                        percentEncoded(session.id, pathSegmentAllowed));
            }
        }
        return FocusTarget::app(bundleID);
    }

    if (bundleID == claudeDesktop) {
        for (const auto& session : workspace.sessions) {
            // Takes the first session that the desktop application can continue, and links to the
            // id it returned, not to the agent's own.
            if (auto continued = desktopSession(session.id)) {
                return FocusTarget::url("claude://code/continue?session=" +
                                        percentEncoded(*continued, queryAllowed));
            }
        }
        return FocusTarget::app(bundleID);
    }

    return FocusTarget::app(bundleID);
}

// target is taken by value so that it lives in the coroutine across the awaits, where the pointers
// below refer into it. opener is only referenced and must outlive the coroutine.
Awaitable<void> Focus::open(FocusTarget target, const Opener& opener) {
    if (auto* folder = std::get_if<FocusTarget::Folder>(&target.value)) {
        std::vector<std::filesystem::path> files{folder->path};
        co_await opener.launch(folder->bundleID, std::move(files));
    } else if (auto* url = std::get_if<FocusTarget::Url>(&target.value)) {
        co_await opener.openURL(url->link);
    } else if (auto* app = std::get_if<FocusTarget::App>(&target.value)) {
        co_await TerminalApp::activate(app->bundleID, opener);
    }
}

} // namespace quorvane
