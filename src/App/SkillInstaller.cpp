/*
 * Compares the shipped skill files with the installed copies and replaces those copies. An
 * installation builds a complete folder under a temporary name next to the target, then renames it
 * into place, folder by folder. Helpers turn system errors into Failure sentences, and a failure
 * while copying or renaming removes the temporary folder before it leaves installInto.
 */
#include "App/SkillInstaller.h"

#include "Platform/FileBytes.h"
#include "Platform/Paths.h"
#include "Platform/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvane {

const std::vector<EmbeddedFile>& agentSkillFiles();

namespace {

// Lowercases the first letter because the text follows a colon: "No such file or directory" ends
// the sentence as "no such file or directory".
std::string describe(const std::error_code& error) {
    auto text = error.message();
    if (!text.empty()) {
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    }
    return text;
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path,
                       const std::error_code& error) {
    throw SkillInstaller::Failure(what + " " + paths::tildePath(path) + ": " + describe(error) +
                                  ".");
}

void writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
    // O_EXCL makes an existing file an error, so two shipped files with the same name fail instead
    // of one overwriting the other.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        fail("Can't write", path, std::error_code(errno, std::generic_category()));
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
    // before the first byte only repeats the call.
    while (written < bytes.size()) {
        auto count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            std::error_code error(errno, std::generic_category());
            ::close(descriptor);
            fail("Can't write", path, error);
        }
        written += static_cast<std::size_t>(count);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(descriptor) != 0) {
        fail("Can't write", path, std::error_code(errno, std::generic_category()));
    }
}

} // namespace

const std::vector<EmbeddedFile>& SkillInstaller::shippedSkill() {
    return agentSkillFiles();
}

SkillInstaller::SkillInstaller(const std::filesystem::path& home, std::vector<EmbeddedFile> shipped)
    : folders_{home / ".agents/skills/quorvane", home / ".claude/skills/quorvane"},
      shipped_(std::move(shipped)) {}

bool SkillInstaller::skillIsCurrent() const {
    for (const auto& folder : folders_) {
        for (const auto& file : shipped_) {
            auto bytes = readFileBytes(folder / file.name);
            // An unreadable file counts like a changed one. With no shipped files at all the
            // answer is true.
            if (!bytes || *bytes != file.content) {
                return false;
            }
        }
    }
    return true;
}

void SkillInstaller::installSkill() const {
    for (const auto& folder : folders_) {
        installInto(folder);
    }
}

void SkillInstaller::installInto(const std::filesystem::path& folder) const {
    std::error_code error;
    auto parent = folder.parent_path();
    std::filesystem::create_directories(parent, error);
    if (error) {
        fail("Can't create", parent, error);
    }
    // The new copy is made whole beside the old one before it takes its place.
    auto fresh = parent / ("." + folder.filename().string() + "." + makeUuid());
    // The call also returns false without an error when the folder already exists, so that case
    // gets an error of its own for the message.
    if (!std::filesystem::create_directory(fresh, error)) {
        fail("Can't create", fresh, error ? error : std::make_error_code(std::errc::file_exists));
    }
    // Serves both outcomes: after a failure it removes the unfinished copy, after an exchange the
    // old one.
    auto discard = [&fresh] {
        std::error_code ignored;
        std::filesystem::remove_all(fresh, ignored);
    };
    try {
        for (const auto& file : shipped_) {
            auto target = fresh / std::filesystem::path(file.name);
            // Shipped names may contain subfolders, which have to exist before the file is opened.
            std::filesystem::create_directories(target.parent_path(), error);
            if (error) {
                fail("Can't create", target.parent_path(), error);
            }
            writeNewFile(target, file.content);
        }
    } catch (...) {
        discard();
        throw;
    }
    // symlink_status doesn't follow links, so a link at the target counts as existing, even a
    // dangling one. It is then swapped out and removed itself, while the folder it points to
    // stays.
    bool exists = std::filesystem::symlink_status(folder, error).type() !=
                  std::filesystem::file_type::not_found;
    // RENAME_EXCHANGE needs both paths to exist, so a first installation uses a plain rename. Both
    // work only within one file system, which is why the copy is made in the same parent folder.
    int result =
        exists ? ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE)
               : ::rename(fresh.c_str(), folder.c_str());
    if (result != 0) {
        // Read before discard, whose own calls could change errno.
        std::error_code renameError(errno, std::generic_category());
        discard();
        fail("Can't replace", folder, renameError);
    }
    // After the exchange the old copy is where the new one was made.
    discard();
}

} // namespace quorvane
