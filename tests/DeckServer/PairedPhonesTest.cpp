/*
 * Exercises the store of paired phones against real files under a temporary home: pairing with a
 * code, reloading, forgetting, and coping with damaged or unwritable files. A restart is played by
 * constructing another store on the same path, so what the second store sees is what reached the
 * disk or the user defaults. Removals that could not be saved wait in two places, the store's
 * pending set and a default whose key comes from the file path, and the tests on forgetting
 * compare both with the file. Log messages are collected during each test so that their text can
 * be checked as well.
 */
#include "DeckServer/PairedPhones.h"

#include "DeckModel/Base64Url.h"
#include "DeckModel/PairingLink.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/Uuid.h"
#include "Support/FileText.h"
#include "Support/SmallDisk.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>

namespace quorvane {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using Clock = PairedPhones::Clock;
using namespace std::chrono_literals;

// 2026-01-01 00:00:00 UTC, whole seconds so that times survive the file's doubles exactly.
const Clock::time_point start = Clock::time_point(1767225600s);

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// caller goes on. The parent folder has to exist already, because a failed open is not reported.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. Stray
// temporary files show up here too, which is how the tests notice leftovers.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PairedPhonesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures this fixture, so TearDown has to put the previous observer back
        // before the fixture is destroyed.
        previous = Log::setObserver([this](const Log::Entry& e) { logged.push_back(e.message); });
    }
    void TearDown() override { Log::setObserver(previous); }

    PairedPhones::Code freshCode(Clock::time_point now = start) {
        return {PairedPhones::randomHex(16), now + PairedPhones::codeLifetime};
    }

    // Replaces whatever code the store holds and pairs with it at the same moment. A refusal is
    // recorded as a test failure and gives an empty token; an exception from the save passes
    // through, which the full disk test relies on.
    std::string pairOne(PairedPhones& store, const std::string& name, Clock::time_point now) {
        store.setCode(freshCode(now));
        auto token = store.pair(store.code()->value, name, now);
        EXPECT_TRUE(token);
        return token.value_or("");
    }

    std::optional<nlohmann::json> pendingDefault(const PairedPhones& store) {
        return UserDefaults::standard().value(store.defaultsKey());
    }

    testing::TempHome home;
    // Built from home, so it must stay declared after it. The folder is not created here: tests
    // that write the file themselves create it first, the others leave that to the store.
    fs::path folder = home.path() / "support";
    fs::path file = folder / "phones.json";
    std::vector<std::string> logged;
    Log::Observer previous;
};

TEST_F(PairedPhonesTest, MissingFileGivesAnEmptyStoreAndLeavesTheDefault) {
    // This store serves to learn the key, so that the default is in place before the store under
    // test loads.
    PairedPhones probe(file);
    UserDefaults::standard().set(probe.defaultsKey(), nlohmann::json::array({"AAAA"}));

    PairedPhones store(file);
    EXPECT_TRUE(store.phones().empty());
    EXPECT_TRUE(store.pending().empty());
    // With no file there is nothing to apply the revocations to, so the default has to outlive the
    // load, and loading must not create the folder either.
    EXPECT_TRUE(pendingDefault(store));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PairedPhonesTest, PairsOnceWithAnUnexpiredCodeAndStoresOnlyTheDigest) {
    ::umask(022);
    PairedPhones store(file);
    // No code has been set yet, so any text is refused.
    EXPECT_FALSE(store.pair("anything", "Phone", start));

    auto code = freshCode();
    store.setCode(code);
    auto wrong = code.value;
    // Picks a digit that surely differs from the first one while keeping the length, so the
    // refusal is due to the value alone.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    EXPECT_FALSE(store.pair(wrong, "Ann", start));
    EXPECT_FALSE(store.pair(code.value.substr(1), "Ann", start));
    // The expiry time itself is already too late: pairing at code.expires fails, while one
    // nanosecond earlier succeeds below.
    EXPECT_FALSE(store.pair(code.value, "Ann", code.expires));
    // Neither wrong guesses nor a late attempt use up the code.
    EXPECT_EQ(store.code(), code);

    auto token = store.pair(code.value, "Ann", code.expires - 1ns);
    ASSERT_TRUE(token);
    EXPECT_THAT(*token, ::testing::MatchesRegex("[0-9a-f]{64}"));
    EXPECT_FALSE(store.code());
    // The time is well within the code's life, so this refusal shows that the first success
    // consumed the code.
    EXPECT_FALSE(store.pair(code.value, "Bob", start));

    auto digest = PairedPhones::tokenDigest(*token);
    ASSERT_NE(store.phone(digest), nullptr);
    EXPECT_EQ(store.phone(digest)->name, "Ann");
    EXPECT_EQ(store.phone(digest)->paired, code.expires - 1ns);
    EXPECT_THAT(
        store.phone(digest)->id,
        ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));

    auto text = fileText(file);
    auto digestText = PairedPhones::digestText(digest);
    // The stored key is the same text that the fingerprint function gives for the token's
    // characters, so the two encodings have to change together.
    EXPECT_EQ(digestText, PairingLink::fingerprintOfCertificate(*token));
    EXPECT_EQ(text.find(*token), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto root = nlohmann::json::parse(text);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[digestText]["name"], "Ann");
    // The file counts seconds from 2001-01-01 UTC: 1767225600 - 978307200 = 788918400 for the
    // start, plus the code's 600 seconds. Doubles of this size are about 1e-7 apart, so the
    // missing nanosecond is lost and the comparison needs a tolerance.
    EXPECT_NEAR(root[digestText]["paired"].get<double>(), 788918400.0 + 600, 1e-6);
    // Under the umask 022 set above, a plainly created file would be readable by everyone, so
    // owner-only access shows that the store restricts the mode itself.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"phones.json"});

    PairedPhones reloaded(file);
    EXPECT_EQ(reloaded.phones().size(), 1u);
    ASSERT_NE(reloaded.phone(digest), nullptr);
    EXPECT_EQ(reloaded.phone(digest)->id, store.phone(digest)->id);
    EXPECT_NEAR(std::chrono::duration<double>(*reloaded.phone(digest)->paired - start).count(), 600,
                1e-6);

    for (const auto& message : logged) {
        EXPECT_EQ(message.find(*token), std::string::npos) << message;
    }
}

TEST_F(PairedPhonesTest, FailedPairingSaveKeepsNoPhoneNoTemporaryFileAndTheCode) {
    // Creates a folder named phones.json, which can neither be read as a file nor be replaced by
    // one.
    fs::create_directories(file);
    PairedPhones store(file);
    EXPECT_TRUE(store.phones().empty());
    auto code = freshCode();
    store.setCode(code);

    EXPECT_THROW(store.pair(code.value, "Ann", start), std::exception);
    EXPECT_TRUE(store.phones().empty());
    // The phone is taken back but the code stays, so the user can try again with the same code
    // once the obstacle is gone, as happens below.
    EXPECT_EQ(store.code(), code);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"phones.json"});
    EXPECT_TRUE(fs::is_directory(file));

    fs::remove(file);
    auto token = store.pair(code.value, "Ann", start + 1s);
    ASSERT_TRUE(token);
    EXPECT_EQ(PairedPhones(file).phones().size(), 1u);
}

// On a full disk neither a new phones.json nor the user defaults can be written: the forgotten
// phone leaves the file all the same, written in place, and does not come back.
TEST_F(PairedPhonesTest, APhoneForgottenOnAFullDiskStaysForgotten) {
    const fs::path support = paths::applicationSupport();
    // The disk holds 1 << 20 = 1,048,576 bytes and lies over the application support folder, so
    // this test uses that folder and not the fixture's. Where it can't be mounted, the test is
    // skipped.
    testing::SmallDisk disk(support, 1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const fs::path phones = support / "phones.json";
    std::string kept;
    {
        PairedPhones store(phones);
        kept = pairOne(store, "Kept", start);
        std::string gone = pairOne(store, "Gone", start + 1s);
        disk.fill();
        // Proves that an ordinary save really fails now; without it, the forget below could pass
        // merely because there was room left.
        EXPECT_THROW(pairOne(store, "Late", start + 2s), AtomicWriteError)
            << "the disk is not full";
        EXPECT_NO_THROW(store.forget(PairedPhones::tokenDigest(gone)));
        // An empty pending set means the removal reached the file and is not just remembered in
        // memory.
        EXPECT_TRUE(store.pending().empty());
    }
    PairedPhones again(phones);
    ASSERT_EQ(again.phones().size(), 1u);
    EXPECT_EQ(again.phones().begin()->first, PairedPhones::tokenDigest(kept));
    EXPECT_EQ(again.phones().begin()->second.name, "Kept");
    struct stat info {};
    ASSERT_EQ(::stat(phones.c_str(), &info), 0);
    // The mask drops the file type bits. Writing in place must leave the owner-only mode as it
    // was.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PairedPhonesTest, ReadsEarlierFormsAndRewritesThemWithDigests) {
    fs::create_directories(folder);
    std::string oldToken(64, 'a');
    std::string newerToken(64, 'b');
    auto dated = PairedPhones::digestText(PairedPhones::tokenDigest("dated"));
    // Two forms in one file: an entry keyed by the token itself, and one keyed by a digest with a
    // null time and an unknown member, which must not make the file unreadable.
    writeText(
        file,
        nlohmann::json{{newerToken, {{"id", "ID-1"}, {"name", "Kept"}, {"paired", 5.5}}},
                       {dated, {{"id", "ID-0"}, {"name", "Dated"}, {"paired", nullptr}, {"x", 1}}}}
            .dump());
    {
        PairedPhones store(file);
        auto sorted = store.sortedPhones();
        ASSERT_EQ(sorted.size(), 2u);
        // A null time reads as no time, and phones without a time sort first.
        EXPECT_EQ(sorted[0].second, (PairedPhones::Phone{"ID-0", "Dated", std::nullopt}));
        EXPECT_EQ(sorted[1].first, PairedPhones::tokenDigest(newerToken));
        // 5.5 seconds after 2001-01-01 is 978307200 + 5.5 = 978307205.5 seconds after 1970.
        EXPECT_EQ(sorted[1].second.paired, Clock::time_point(978307205500ms));
        auto root = nlohmann::json::parse(fileText(file));
        EXPECT_TRUE(root.contains(PairedPhones::digestText(PairedPhones::tokenDigest(newerToken))));
        EXPECT_TRUE(root.contains(dated));
        // The test has not asked for a save, so loading alone must have replaced the token by its
        // digest in the file.
        EXPECT_EQ(fileText(file).find(newerToken), std::string::npos);
    }

    // The plainest form maps a token directly to a name. Its phone has no id, so loading has to
    // make one, and the checks at the end show that the same id is saved.
    writeText(file, nlohmann::json{{oldToken, "Old iPhone"}}.dump());
    PairedPhones store(file);
    ASSERT_EQ(store.phones().size(), 1u);
    // The pointer is used again after pairOne adds a phone, so adding one must leave existing
    // entries where they are.
    const auto* phone = store.phone(PairedPhones::tokenDigest(oldToken));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->name, "Old iPhone");
    EXPECT_EQ(phone->id.size(), 36u);
    EXPECT_FALSE(phone->paired);
    pairOne(store, "New", start);
    EXPECT_EQ(store.sortedPhones().front().second.name, "Old iPhone");

    auto root = nlohmann::json::parse(fileText(file));
    auto key = PairedPhones::digestText(PairedPhones::tokenDigest(oldToken));
    ASSERT_TRUE(root.contains(key));
    EXPECT_EQ(root[key]["id"], phone->id);
    EXPECT_FALSE(root[key].contains("paired"));
}

TEST_F(PairedPhonesTest, MovesAnUnreadableFileAsideInsteadOfReplacingIt) {
    fs::create_directories(folder);
    // Valid JSON whose time no clock value can hold; the number has to be rejected before it is
    // converted.
    const char* outOfRange = R"({"a":{"id":"x","name":"n","paired":-1e300}})";
    // Each text is set aside as a whole. In the third, one entry lacks a name, and the other must
    // not be loaded on its own.
    for (std::string bad :
         {"not json", "[1,2]", R"({"a":{"id":"x"},"b":"name"})", "", outOfRange}) {
        writeText(file, bad);
        PairedPhones store(file);
        EXPECT_TRUE(store.phones().empty()) << bad;
        EXPECT_FALSE(fs::exists(file)) << bad;
        // Writes a new phones.json after the bad one was moved, which must leave the copies set
        // aside untouched.
        pairOne(store, "Ann", start);
        EXPECT_EQ(store.phones().size(), 1u);
    }
    // A file that is there but cannot be opened is kept the same way: here a link to itself,
    // which fails to open even for the root user.
    fs::remove(file);
    fs::create_symlink("phones.json", file);
    {
        PairedPhones store(file);
        EXPECT_TRUE(store.phones().empty());
        // Asks about the link itself; following a link that points to itself would end in an error
        // instead of an answer.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        pairOne(store, "Ann", start);
    }
    std::vector<std::string> aside;
    for (const auto& name : folderEntries(folder)) {
        if (name != "phones.json") {
            // The name carries a UTC time in whole seconds. Several files can be set aside within
            // one second, so a number may follow to keep them apart.
            EXPECT_THAT(name, ::testing::MatchesRegex(
                                  R"(phones\.json\.unreadable-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?)"));
            if (fs::is_symlink(folder / name)) {
                EXPECT_EQ(fs::read_symlink(folder / name), "phones.json");
            } else {
                aside.push_back(fileText(folder / name));
            }
        }
    }
    std::sort(aside.begin(), aside.end());
    // Sorted by byte: the empty text, then '[', 'n' and '{'. The last two differ first after "x",
    // where ',' comes before '}'.
    EXPECT_EQ(aside, (std::vector<std::string>{"", "[1,2]", "not json", outOfRange,
                                               R"({"a":{"id":"x"},"b":"name"})"}));
    EXPECT_THAT(logged, ::testing::Contains(::testing::HasSubstr("moved it to")));
}

TEST_F(PairedPhonesTest, LoadingRemovesTheTemporaryFileOfAKilledSave) {
    {
        PairedPhones store(file);
        pairOne(store, "Pixel", start);
    }
    // Takes the name from the same helper that names temporary files, since a leftover is
    // recognised by its name.
    auto leftover = temporaryPathBeside(file, makeUuid());
    writeText(leftover, R"({"half":)");
    fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write);
    PairedPhones store(file);
    EXPECT_EQ(store.phones().size(), 1u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"phones.json"});
}

TEST_F(PairedPhonesTest, ForgottenPhoneStaysForgottenWhenTheSaveFails) {
    PairedPhones store(file);
    auto keep = pairOne(store, "Keep", start);
    auto lose = pairOne(store, "Lose", start + 1s);
    auto before = fileText(file);
    // Replacing a file gives it another inode number, so an unchanged number shows that forgetting
    // an unknown phone did not rewrite the file.
    auto inode = [&] {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_ino;
    };
    auto original = inode();

    store.forget(PairedPhones::tokenDigest("not a paired token"));
    EXPECT_EQ(inode(), original);
    EXPECT_EQ(store.phones().size(), 2u);
    EXPECT_FALSE(pendingDefault(store));

    // From here a folder blocks the path and saving fails. The earlier text, with both phones in
    // it, was kept to play the old file later.
    fs::remove(file);
    fs::create_directories(file);
    auto gone = PairedPhones::tokenDigest(lose);
    // The error reaches the caller, yet the phone is already gone from memory and its digest is
    // noted both in the pending set and in the default.
    EXPECT_THROW(store.forget(gone), std::exception);
    EXPECT_EQ(store.phone(gone), nullptr);
    EXPECT_EQ(store.pending(), std::set<PairedPhones::Digest>{gone});
    ASSERT_TRUE(pendingDefault(store));
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"phones.json"});

    // A restart with the old file drops the phone and rewrites the file.
    fs::remove(file);
    writeText(file, before);
    PairedPhones restarted(file);
    EXPECT_EQ(restarted.phone(gone), nullptr);
    EXPECT_NE(restarted.phone(PairedPhones::tokenDigest(keep)), nullptr);
    EXPECT_TRUE(restarted.pending().empty());
    // The default may go once the rewritten file lacks the phone; dropping it earlier would let
    // the phone return after another failure.
    EXPECT_FALSE(pendingDefault(restarted));
    EXPECT_EQ(nlohmann::json::parse(fileText(file)).size(), 1u);

    // The first store still has the removal pending in memory, and its next successful save clears
    // it.
    store.save();
    EXPECT_TRUE(store.pending().empty());
}

TEST_F(PairedPhonesTest, AMalformedRevocationDoesNotBringBackTheOthers) {
    PairedPhones store(file);
    auto keep = pairOne(store, "Keep", start);
    auto revoked = PairedPhones::tokenDigest(pairOne(store, "Revoked", start + 1s));
    // Bad Base64, a number and a text that decodes to something other than a digest stand before
    // the real one, so giving up at the first bad entry would leave the revoked phone paired.
    UserDefaults::standard().set(
        store.defaultsKey(),
        nlohmann::json::array({"not base64!", 7, "AAAA", base64Encode(revoked)}));

    PairedPhones restarted(file);
    EXPECT_EQ(restarted.phone(revoked), nullptr);
    EXPECT_NE(restarted.phone(PairedPhones::tokenDigest(keep)), nullptr);
    EXPECT_EQ(PairedPhones(file).phones().size(), 1u);
    EXPECT_FALSE(pendingDefault(restarted));
}

TEST_F(PairedPhonesTest, DefaultKeyUsesTheStandardizedPath) {
    // "." drops out and "x/.." cancels, leaving the fixture's path. Neither folder exists, so this
    // has to work on the path's text alone; otherwise two spellings of one file would have
    // separate revocations.
    PairedPhones a(folder / "." / "x" / ".." / "phones.json");
    EXPECT_EQ(a.defaultsKey(), "pendingRevocations." + file.string());
}

TEST_F(PairedPhonesTest, SortsByPairingTimeThenId) {
    fs::create_directories(folder);
    auto entry = [](const char* id, std::optional<double> paired) {
        nlohmann::json phone{{"id", id}, {"name", id}};
        if (paired) {
            phone["paired"] = *paired;
        }
        return phone;
    };
    nlohmann::json root;
    root[PairedPhones::digestText(PairedPhones::tokenDigest("1"))] = entry("C", 10);
    root[PairedPhones::digestText(PairedPhones::tokenDigest("2"))] = entry("B", 10);
    root[PairedPhones::digestText(PairedPhones::tokenDigest("3"))] = entry("D", std::nullopt);
    root[PairedPhones::digestText(PairedPhones::tokenDigest("4"))] = entry("A", 20);
    root[PairedPhones::digestText(PairedPhones::tokenDigest("5"))] = entry("E", -3);
    writeText(file, root.dump());
    std::vector<std::string> ids;
    for (const auto& [digest, phone] : PairedPhones(file).sortedPhones()) {
        ids.push_back(phone.id);
    }
    // D has no time and comes first, E lies three seconds before 2001, B and C share the time 10
    // and are ordered by id, and A is last with 20.
    EXPECT_EQ(ids, (std::vector<std::string>{"D", "E", "B", "C", "A"}));
}

TEST(PairedPhonesValues, RandomHexAndDigestTexts) {
    EXPECT_THAT(PairedPhones::randomHex(16), ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(PairedPhones::randomHex(0), "");
    EXPECT_NE(PairedPhones::randomHex(16), PairedPhones::randomHex(16));
    auto digest = PairedPhones::tokenDigest("token");
    EXPECT_EQ(PairedPhones::digestFromText(PairedPhones::digestText(digest)), digest);
    // A token has 64 hex digits, which are also valid Base64url letters. It must not pass for a
    // digest, or an old file's token keys would be kept as they are.
    EXPECT_FALSE(PairedPhones::digestFromText(std::string(64, 'a')));
    EXPECT_FALSE(PairedPhones::digestFromText(std::string(43, '=')));
}

} // namespace
} // namespace quorvane
