#include "DeckServer/PairedPhones.h"

#include "DeckModel/Base64Url.h"
#include "DeckServer/PhonesFile.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

const Log phonesLog("pairedPhones");

std::string utcStamp(PairedPhones::Clock::time_point now) {
    std::time_t t = PairedPhones::Clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Moves a file that holds no known form out of the way, so that the next save does not
// replace what may still be recovered by hand. Never replaces an existing file.
void movePhonesAside(const std::filesystem::path& file) {
    auto base = file.string() + ".unreadable-" + utcStamp(PairedPhones::Clock::now());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            ::chmod(aside.c_str(), 0600);
            phonesLog.error(
                "Can't read the paired phones in %{public}s; moved it to %{public}s and "
                "started with no paired phones",
                file, aside);
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    phonesLog.error("Can't read the paired phones in %{public}s, nor move it aside: %{public}s",
                    file, std::strerror(errno));
}

// The revoked digests of a list of data items. An item that is not a digest is skipped rather
// than costing the list its other items: a revoked phone must not come back.
std::optional<std::set<PairedPhones::Digest>> digestList(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::set<PairedPhones::Digest> digests;
    for (const auto& item : value) {
        auto bytes = item.is_string() ? base64Decode(item.get<std::string>()) : std::nullopt;
        if (bytes && bytes->size() == PairedPhones::Digest().size()) {
            PairedPhones::Digest digest;
            std::copy(bytes->begin(), bytes->end(), digest.begin());
            digests.insert(digest);
        }
    }
    return digests;
}

// Writes `bytes` over the existing file in place, padded with blanks (which JSON allows at its
// end) to the file's length, so that no new block is needed: for a disk too full for a new
// copy. False when the file is missing, shorter than the bytes, or the write fails.
bool overwriteInPlace(const std::filesystem::path& file, std::string bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) < bytes.size()) {
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size), ' ');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

PairedPhones::PairedPhones(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::filesystem::path PairedPhones::defaultFile() {
    return paths::applicationSupport() / "phones.json";
}

std::string PairedPhones::defaultsKey() const {
    return "pendingRevocations." + file_.lexically_normal().string();
}

void PairedPhones::load() {
    removeLeftoverTemporaries(file_);
    FileRead read = readFile(file_);
    if (!read.bytes) {
        // A folder in the file's place is left for the user; anything else goes aside.
        if (read.failure != FileRead::Failure::missing &&
            read.failure != FileRead::Failure::folder) {
            movePhonesAside(file_);
        }
        return;
    }
    auto decoded = PhonesFile::decode(*read.bytes);
    if (!decoded) {
        movePhonesAside(file_);
        return;
    }
    bool converted = false;
    for (auto& [name, phone] : *decoded) {
        auto digest = digestFromText(name);
        if (!digest) {
            digest = tokenDigest(name);
            converted = true;
        }
        phones_.emplace(*digest, std::move(phone));
    }

    bool foundPending = false;
    try {
        if (auto value = UserDefaults::standard().value(defaultsKey())) {
            if (auto digests = digestList(*value)) {
                foundPending = true;
                pending_ = std::move(*digests);
            }
        }
    } catch (const std::exception& e) {
        phonesLog.error("Can't read the pending revocations: %{public}s", e.what());
    }
    for (const auto& digest : pending_) {
        phones_.erase(digest);
    }

    if (foundPending || converted) {
        try {
            save();
        } catch (const std::exception& e) {
            phonesLog.error("Can't save the paired phones: %{public}s", e.what());
        }
    }
}

const PairedPhones::Phone* PairedPhones::phone(const Digest& digest) const {
    auto it = phones_.find(digest);
    return it == phones_.end() ? nullptr : &it->second;
}

std::vector<std::pair<PairedPhones::Digest, PairedPhones::Phone>>
PairedPhones::sortedPhones() const {
    std::vector<std::pair<Digest, Phone>> sorted(phones_.begin(), phones_.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.second.paired;
        const auto& pb = b.second.paired;
        if (pa != pb) {
            // An absent time is the most distant past.
            return !pa || (pb && *pa < *pb);
        }
        return a.second.id < b.second.id;
    });
    return sorted;
}

void PairedPhones::save() {
    auto folder = file_.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw AtomicWriteError(AtomicWriteError::Step::create, error.value(),
                                   "Can't create the folder " + folder.string() + ": " +
                                       error.message());
        }
    }
    std::string bytes = PhonesFile::encode(phones_);
    try {
        writeFileAtomically(file_, bytes, 0600);
    } catch (const AtomicWriteError& error) {
        // On a full disk a forgotten phone must still leave the file: the shorter file fits in
        // the blocks of the old one (whereas the user defaults share the same disk).
        bool full = error.code() == ENOSPC || error.code() == EDQUOT;
        if (!full || !overwriteInPlace(file_, std::move(bytes))) {
            throw;
        }
        phonesLog.notice("Saved %{public}s in place: the disk has no room for a new copy", file_);
    }
    if (!pending_.empty()) {
        // The file no longer holds the forgotten phones, so they need no record elsewhere.
        removePendingFromDefaults();
        pending_.clear();
    }
}

std::optional<std::string> PairedPhones::pair(std::string_view code, const std::string& name,
                                              Clock::time_point now) {
    if (!code_) {
        return std::nullopt;
    }
    const auto& expected = code_->value;
    if (code.size() != expected.size() ||
        CRYPTO_memcmp(code.data(), expected.data(), code.size()) != 0 || now >= code_->expires) {
        return std::nullopt;
    }
    auto token = randomHex(32);
    auto digest = tokenDigest(token);
    phones_[digest] = Phone{makeUuid(), name, now};
    try {
        save();
    } catch (...) {
        phones_.erase(digest);
        throw;
    }
    code_.reset();
    return token;
}

void PairedPhones::forget(const Digest& digest) {
    if (phones_.erase(digest) == 0) {
        return;
    }
    pending_.insert(digest);
    writePendingToDefaults();
    save();
}

void PairedPhones::writePendingToDefaults() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& digest : pending_) {
        list.push_back(base64Encode(digest));
    }
    try {
        UserDefaults::standard().set(defaultsKey(), list);
    } catch (const std::exception& e) {
        // The save that follows may still remove the phone from the file.
        phonesLog.error("Can't keep the pending revocations: %{public}s", e.what());
    }
}

void PairedPhones::removePendingFromDefaults() {
    try {
        UserDefaults::standard().remove(defaultsKey());
    } catch (const std::exception& e) {
        phonesLog.error("Can't remove the pending revocations: %{public}s", e.what());
    }
}

std::string PairedPhones::randomHex(std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::uint8_t> bytes(count);
    randomBytes(bytes.data(), bytes.size());
    std::string text;
    text.reserve(2 * count);
    for (auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

PairedPhones::Digest PairedPhones::tokenDigest(std::string_view token) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
}

std::string PairedPhones::digestText(const Digest& digest) {
    return base64UrlEncode(digest);
}

std::optional<PairedPhones::Digest> PairedPhones::digestFromText(std::string_view text) {
    if (text.size() != 43) {
        return std::nullopt;
    }
    auto bytes = base64UrlDecode(text);
    if (!bytes || bytes->size() != Digest().size()) {
        return std::nullopt;
    }
    Digest digest;
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

} // namespace quorvane
