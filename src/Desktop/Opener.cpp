/*
 * Turns a request for an application id, a URL or a path into a DesktopLaunch call that runs
 * inside runBlocking. Arguments are checked first, so a refused one throws Command::Failure before
 * anything is launched. openURL and openPath meet in openWithDefault, while launch builds its own
 * work. On both routes `applications_` decides who finds the entry: when it is set, entryFile
 * searches its folders; otherwise DesktopLaunch is given the id or the URI alone.
 */
#include "Desktop/Opener.h"

#include "Async/Blocking.h"
#include "Desktop/DesktopLaunch.h"
#include "Platform/DesktopEntry.h"
#include "Process/Command.h"

#include <cctype>

namespace quorvane {

namespace {

// Whether `text` begins with a URL scheme and a colon.
bool hasScheme(const std::string& text) {
    // Only the text before the first colon is judged: "mailto:a" passes on "mailto", while ":a",
    // "-x:a" and "a/b:c" fail.
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (std::size_t at = 1; at < colon; ++at) {
        char c = text[at];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// The path need not exist: it is only completed from the current folder. The error-code overload
// lets a failure be thrown as Command::Failure, like the others here.
std::filesystem::path madeAbsolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path made = std::filesystem::absolute(path, error);
    if (error) {
        throw Command::Failure("can't open " + path.string() + ": " + error.message());
    }
    return made;
}

// The entry file of `id` in the first of the folders that has one.
std::optional<std::filesystem::path> entryFile(const std::string& id,
                                               const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        // A folder that can't be read, or fails midway, ends only its own walk; the search goes on
        // with the next folder.
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(folder, error), end;
        for (; !error && walk != end; walk.increment(error)) {
            // The id is worked out against this folder alone, so the same id in a later folder is
            // hidden by the first match.
            if (walk->path().extension() == ".desktop" &&
                DesktopEntry::idOf(walk->path(), {folder}) == id) {
                return walk->path();
            }
        }
    }
    return std::nullopt;
}

} // namespace

Opener::Opener(Applications applications) : applications_(std::move(applications)) {}

const Opener& Opener::standard() {
    static const Opener opener;
    return opener;
}

Awaitable<void> Opener::launch(std::string applicationId) const {
    std::vector<std::filesystem::path> none;
    co_await launch(std::move(applicationId), std::move(none));
}

Awaitable<void> Opener::launch(std::string applicationId,
                               std::vector<std::filesystem::path> files) const {
    if (applicationId.empty()) {
        throw Command::Failure("no application to launch");
    }
    if (applicationId.front() == '-') {
        throw Command::Failure("can't launch \"" + applicationId + "\": it begins with \"-\"");
    }
    // One path that can't be made absolute stops the whole launch, before any file is handed over.
    std::vector<std::string> uris;
    for (const auto& file : files) {
        uris.push_back(DesktopLaunch::fileURI(madeAbsolute(file)));
    }
    std::optional<std::filesystem::path> entry;
    if (applications_) {
        entry = entryFile(applicationId, applications_->folders);
        if (!entry) {
            throw Command::Failure("there's no application " + applicationId);
        }
    }
    // The work holds its own copies, so it doesn't lean on this coroutine's locals while it runs.
    auto work = [applicationId, entry, uris] {
        if (entry) {
            DesktopLaunch::entryFile(*entry, applicationId, uris);
        } else {
            DesktopLaunch::entry(applicationId, uris);
        }
    };
    co_await runBlocking(std::move(work));
}

Awaitable<void> Opener::openURL(std::string url) const {
    if (!hasScheme(url)) {
        throw Command::Failure("can't open \"" + url + "\": it is not a URL");
    }
    // The URL is passed twice: as the URI to open and as the name shown in a failure.
    co_await openWithDefault(url, url);
}

Awaitable<void> Opener::openPath(std::filesystem::path path) const {
    if (path.empty()) {
        throw Command::Failure("no path to open");
    }
    std::filesystem::path made = madeAbsolute(path);
    co_await openWithDefault(DesktopLaunch::fileURI(made), made.string());
}

Awaitable<void> Opener::openWithDefault(std::string uri, std::string name) const {
    if (applications_) {
        auto entry = entryFile(applications_->handler, applications_->folders);
        if (!entry) {
            throw Command::Failure("can't open " + name + ": no application opens it");
        }
        auto work = [entry = *entry, uri, handler = applications_->handler] {
            DesktopLaunch::entryFile(entry, handler, {uri});
        };
        co_await runBlocking(std::move(work));
    } else {
        auto work = [uri, name] { DesktopLaunch::withDefault(uri, name); };
        co_await runBlocking(std::move(work));
    }
}

} // namespace quorvane
