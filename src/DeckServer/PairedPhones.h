#pragma once

#include "DeckModel/Sha256.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// The phones paired with this computer, kept in phones.json keyed by the SHA-256 digests of
// their tokens (the tokens themselves are never stored), with the one-time pairing code.
// Forgotten phones whose removal has not reached the file yet are also kept in the user
// defaults, so that they stay forgotten. Used on the main actor only.
class PairedPhones {
public:
    using Clock = std::chrono::system_clock;
    using Digest = Sha256Digest;

    struct Phone {
        // A random upper-case UUID, made when the phone paired.
        std::string id;
        std::string name;
        // None for phones carried over from the earliest file form.
        std::optional<Clock::time_point> paired;
        bool operator==(const Phone&) const = default;
    };

    // A pairing code and the time from which it is no longer accepted.
    struct Code {
        std::string value;
        Clock::time_point expires;
        bool operator==(const Code&) const = default;
    };

    static constexpr std::chrono::seconds codeLifetime{600};

    // Loads the store from `file`; never fails (a file that cannot be used gives no phones,
    // and one that cannot be read as phones is moved aside). Revocations are kept in the
    // standard user defaults, opened at each use.
    explicit PairedPhones(std::filesystem::path file);

    // phones.json in the application-support folder.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }
    const std::map<Digest, Phone>& phones() const { return phones_; }
    const Phone* phone(const Digest& digest) const;

    // Ordered by pairing time (none first), then by id.
    std::vector<std::pair<Digest, Phone>> sortedPhones() const;

    const std::optional<Code>& code() const { return code_; }
    void setCode(std::optional<Code> code) { code_ = std::move(code); }

    // Digests of forgotten phones whose removal has not been saved yet.
    const std::set<Digest>& pending() const { return pending_; }

    // Writes phones.json atomically with mode 0600 and, once that worked, clears the pending
    // revocations. When the disk is too full for a new copy, a content no longer than the
    // file's is written over it in place instead. Throws AtomicWriteError.
    void save();

    // With the current, unexpired code: a new phone and its token (which the caller hands to
    // the phone and never keeps); the code is used up. None for any other code. Throws when the
    // new phone cannot be saved; the phone is then dropped and the code stays valid.
    std::optional<std::string> pair(std::string_view code, const std::string& name,
                                    Clock::time_point now);

    // Forgets the phone and saves. Throws when the save fails; the phone stays forgotten and
    // its digest pending.
    void forget(const Digest& digest);

    // `count` secure random bytes as 2 x `count` lower-case hexadecimal digits.
    static std::string randomHex(std::size_t count);
    // SHA-256 of the token's UTF-8 bytes.
    static Digest tokenDigest(std::string_view token);
    // A digest as 43 characters of unpadded base64url, and back.
    static std::string digestText(const Digest& digest);
    static std::optional<Digest> digestFromText(std::string_view text);

    // The user-defaults key of the pending revocations of this file.
    std::string defaultsKey() const;

private:
    void load();
    void writePendingToDefaults();
    void removePendingFromDefaults();

    std::filesystem::path file_;
    std::map<Digest, Phone> phones_;
    std::optional<Code> code_;
    std::set<Digest> pending_;
};

} // namespace quorvane
