// Finding and running Rex's command-line client, and the scripts it runs inside Rex.
#include "Adapters/Rex/RexAdapter.h"
#include "Platform/DesktopEntry.h"
#include "Platform/EmbeddedFile.h"
#include "Process/Command.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unistd.h>

namespace quorvane {

// Declared here rather than in a header; the definition must give a list that outlives its
// callers, because script() hands out views into it.
const std::vector<EmbeddedFile>& rexScriptFiles();

namespace {

// The result is a view into the embedded file, not a copy. An unknown name is a mistake in the
// program itself, hence logic_error and not the Command::Failure of a failed run.
std::string_view script(std::string_view name) {
    for (const auto& file : rexScriptFiles()) {
        if (file.name == name) {
            return file.content;
        }
    }
    throw std::logic_error("no embedded Rex script " + std::string(name));
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code form makes a missing path count as false instead of throwing. The file test
    // is needed as well, since X_OK also succeeds on a folder that may be entered.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string RexAdapter::rexBinaryPath() {
    std::string file = std::string(desktopEntryID) + ".desktop";
    for (const auto& folder : applicationFolders()) {
        auto entry = DesktopEntry::read(folder / file, std::string(desktopEntryID));
        if (!entry) {
            continue;
        }
        // The entry of the most important folder counts, whatever it names.
        std::filesystem::path program = entry->exec;
        if (entry->hidden || !program.is_absolute()) {
            break;
        }
        // The install folder is that of the program itself, not of a link to it.
        std::error_code error;
        // When the path cannot be resolved, the program's own path is used. If /usr/bin/app links
        // to /opt/app/bin/main, the client looked for is /opt/app/bin/rex, not /usr/bin/rex.
        auto resolved = std::filesystem::canonical(program, error);
        auto client = (error ? program : resolved).parent_path() / "rex";
        if (isExecutableFile(client)) {
            return client.string();
        }
        break;
    }
    return "rex";
}

Awaitable<std::string> RexAdapter::rexRun(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--autostart=false");
    Command::Spec spec{
        .executable = rexBinaryPath(), .arguments = std::move(arguments), .timeout = timeout};
    co_return co_await Command::run(spec);
}

bool RexAdapter::rexAbsent(const std::string& description) {
    // The match is on wording alone, so these phrases must stay in step with the failure texts.
    return description.find("no Rex server is running") != std::string::npos ||
           description.find("rex: not found") != std::string::npos;
}

std::string_view RexAdapter::rexSnapshotScript() {
    // Looked up once, on the first call; if the lookup throws, the next call tries again.
    static const std::string_view text = script("snapshot.lua");
    return text;
}

std::string_view RexAdapter::rexNewTabScript() {
    static const std::string_view text = script("new-tab.lua");
    return text;
}

std::string RexAdapter::argumentsText(const std::map<std::string, std::string>& fields) {
    // Starting from an object makes an empty map give "{}"; a default json value would give
    // "null".
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : fields) {
        object[key] = value;
    }
    std::string compact = object.dump();
    std::string out;
    out.reserve(compact.size());
    for (char c : compact) {
        // In JSON text a slash occurs only inside strings, where "\/" means the same as "/". So
        // {"cwd":"/tmp"} becomes {"cwd":"\/tmp"}.
        if (c == '/') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace quorvane
