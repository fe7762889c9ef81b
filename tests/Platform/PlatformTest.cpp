/*
 * Tests the path, file, logging and settings helpers against real files and folders. Tests that
 * write files work in a TempHome, which starts empty, so counting its entries shows any stray
 * temporary file. The checks look past return values at permission bits, symbolic links and what a
 * newly opened store reads back from disk. The helpers also meet each other here: UserDefaults
 * clears up temporary files whose names come from temporaryPathBeside and makeUuid.
 */
#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Platform/Uuid.h"
#include "Support/FileText.h"
#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace quorvane;
namespace fs = std::filesystem;

namespace {
// The mask drops the file type and keeps the permission, set-id and sticky bits, so a private
// folder gives 0700. If stat fails, the zeroed struct gives 0, which matches no mode expected
// here.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}
// Counts direct entries only, but hidden ones too, so a leftover temporary with its leading dot is
// seen.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}
} // namespace

using quorvane::testing::ScopedVariable;

TEST(Paths, FollowTheXdgBaseDirectoriesAndIgnoreRelativeOnes) {
    quorvane::testing::TempHome home;
    struct Case {
        const char* value;
        fs::path data, config;
    };
    // Unset, empty and relative values lead to the same fallback below the home folder; only the
    // absolute path is taken as it is.
    const Case cases[] = {
        {nullptr, home.path() / ".local/share", home.path() / ".config"},
        {"", home.path() / ".local/share", home.path() / ".config"},
        {"relative/folder", home.path() / ".local/share", home.path() / ".config"},
        {"/x/y", "/x/y", "/x/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // A null value stands for an unset variable, which is not the same as one set to an empty
        // text, so the optional keeps the two apart.
        std::optional<std::string> value =
            c.value ? std::optional<std::string>(c.value) : std::nullopt;
        ScopedVariable data("XDG_DATA_HOME", value), config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(paths::dataHome(), c.data);
        EXPECT_EQ(paths::configHome(), c.config);
        EXPECT_EQ(paths::applicationSupportPath(), c.data / "quorvane");
        EXPECT_EQ(paths::deckFolder(), c.config / "quorvane");
        // The argument replaces the home folder in the fallback alone: with XDG_DATA_HOME at /x/y
        // the answer stays /x/y, while an unset variable gives /other/.local/share.
        EXPECT_EQ(paths::dataHome("/other"),
                  c.value && c.value[0] == '/' ? c.data : fs::path("/other/.local/share"));
    }
}

TEST(Paths, ApplicationSupportIsCreatedPrivateAndNothingUnderLibrary) {
    quorvane::testing::TempHome home;
    auto folder = paths::applicationSupport();
    EXPECT_EQ(folder, home.path() / ".local" / "share" / "quorvane");
    EXPECT_EQ(modeOf(folder), 0700u);
    // Parents that had to be created are private as well, not just the last folder.
    EXPECT_EQ(modeOf(home.path() / ".local"), 0700u);
    EXPECT_EQ(modeOf(home.path() / ".local" / "share"), 0700u);
    EXPECT_FALSE(fs::exists(home.path() / "Library"));

    // A folder that is there keeps its mode.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(paths::applicationSupport(), folder);
    EXPECT_EQ(modeOf(folder), 0750u);
}

// An earlier build's folder, with a file of each kind that the app keeps there.
fs::path makeEarlierFolder(const fs::path& home) {
    fs::path earlier = home / "Library" / "Application Support" / "Quorvane";
    fs::create_directories(earlier);
    // The mode that create_directories gives depends on the umask, so it is set outright;
    // expectMoved looks for 0700 after the move.
    fs::permissions(earlier, fs::perms::owner_all);
    writeFileAtomically(earlier / "phones.json", "[1]", 0600);
    writeFileAtomically(earlier / "Quorvane.key.pem", "key", 0600);
    // The target need not exist, since the move has to carry the link itself and not what it
    // points to.
    fs::create_symlink("/opt/quorvane/quorvane-hook", earlier / "quorvane-hook");
    return earlier;
}

// Used for a move within the home folder and for one across file systems, so both are held to the
// same result: nothing left behind, with contents, modes and the link intact.
void expectMoved(const fs::path& earlier, const fs::path& folder) {
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(readFileBytes(folder / "phones.json"), "[1]");
    EXPECT_EQ(modeOf(folder / "phones.json"), 0600u);
    EXPECT_EQ(readFileBytes(folder / "Quorvane.key.pem"), "key");
    EXPECT_EQ(fs::read_symlink(folder / "quorvane-hook"), "/opt/quorvane/quorvane-hook");
}

TEST(Paths, AnEarlierFolderIsMovedOnceWhileTheNewOneIsMissing) {
    quorvane::testing::TempHome home;
    fs::path earlier = makeEarlierFolder(home.path());
    EXPECT_EQ(paths::earlierApplicationSupport(), earlier);
    fs::path folder = paths::applicationSupport();
    expectMoved(earlier, folder);

    // Once the new folder is there, a folder left in the earlier place stays where it is.
    fs::create_directories(earlier);
    writeFileAtomically(earlier / "phones.json", "[2]", 0600);
    EXPECT_EQ(paths::applicationSupport(), folder);
    EXPECT_EQ(readFileBytes(folder / "phones.json"), "[1]");
    EXPECT_EQ(readFileBytes(earlier / "phones.json"), "[2]");
}

TEST(Paths, AnEarlierFolderOnAnotherFileSystemIsCopiedThenRemoved) {
    quorvane::testing::TempHome home;
    // mkdtemp overwrites the six X in place, so afterwards pattern holds the name of the folder it
    // made.
    std::string pattern = "/dev/shm/quorvane-test-XXXXXX";
    if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no /dev/shm";
    }
    struct stat homeInfo {
    }, otherInfo{};
    ::stat(home.path().c_str(), &homeInfo);
    ::stat(pattern.c_str(), &otherInfo);
    // A rename can't cross file systems, which is what makes the copy necessary. With equal device
    // numbers the copy would not be needed and the test would prove nothing, so it removes its
    // folder and skips.
    if (homeInfo.st_dev == otherInfo.st_dev) {
        fs::remove_all(pattern);
        GTEST_SKIP() << "/dev/shm is on the same file system as the home folder";
    }
    // This puts the new folder under /dev/shm while the earlier one stays in the home folder, so
    // the move has to cross.
    ScopedVariable data("XDG_DATA_HOME", pattern);
    fs::path earlier = makeEarlierFolder(home.path());
    fs::path folder = paths::applicationSupport();
    EXPECT_EQ(folder, fs::path(pattern) / "quorvane");
    expectMoved(earlier, folder);
    EXPECT_FALSE(fs::exists(fs::path(pattern) / "quorvane.moving"));
    fs::remove_all(pattern);
}

TEST(Paths, TildePathWritesTheHomeFolderAsATilde) {
    quorvane::testing::TempHome home;
    auto homeText = home.path().string();
    EXPECT_EQ(paths::tildePath(home.path() / "keys/a.json5"), "~/keys/a.json5");
    // A name that merely starts like the home folder is another folder: with the home at /tmp/h,
    // /tmp/hx/a.json5 must not become ~x/a.json5.
    EXPECT_EQ(paths::tildePath(homeText + "x/a.json5"), homeText + "x/a.json5");
    // The home folder itself, with nothing after it, is not shortened.
    EXPECT_EQ(paths::tildePath(home.path()), homeText);
    EXPECT_EQ(paths::tildePath("Keys/a.json5"), "Keys/a.json5");
}

TEST(AtomicFile, ReplacesWithModeAndLeavesNothingBeside) {
    quorvane::testing::TempHome home;
    auto target = home.path() / "file.json";
    writeFileAtomically(target, "one", 0600);
    // Both content and mode differ from the first write, so neither may be carried over from the
    // file being replaced.
    writeFileAtomically(target, "two", 0644);
    EXPECT_EQ(readFileBytes(target), "two");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(entries(home.path()), 1u);
    // The temporary name is a dot, the target's name, another dot and the given token. The
    // clean-up of leftovers recognises files by this form.
    EXPECT_EQ(temporaryPathBeside(target, "U").filename(), ".file.json.U");
}

TEST(AtomicFile, FailureNamesTheRealReasonAndLeavesNoTemporary) {
    quorvane::testing::TempHome home;
    try {
        writeFileAtomically(home.path() / "missing" / "file.json", "x", 0600);
        FAIL() << "no error";
    } catch (const AtomicWriteError& e) {
        // With no parent folder the save already stops at creating its temporary file, and the
        // error says so rather than blaming a later step.
        EXPECT_EQ(e.step(), AtomicWriteError::Step::create);
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    // A directory in the target's place: the rename fails and the temporary file goes.
    fs::create_directory(home.path() / "taken");
    fs::create_directory(home.path() / "taken" / "inner");
    EXPECT_THROW(writeFileAtomically(home.path() / "taken", "x", 0600), AtomicWriteError);
    // The one entry is the folder taken, as inner lies a level deeper; a forgotten temporary file
    // would make it 2.
    EXPECT_EQ(entries(home.path()), 1u);
}

TEST(AtomicFile, LoadingRemovesOnlyTheTemporaryFilesOfKilledSaves) {
    quorvane::testing::TempHome home;
    auto target = home.path() / "defaults.json";
    writeFileAtomically(target, "{\"kept\":true}", 0600);
    std::string uuid = makeUuid();
    // The same UUID is tried in upper and lower case, as both spellings count as a temporary
    // file's name.
    std::string lower = uuid;
    for (char& c : lower) {
        // std::tolower is defined only for EOF and values that fit an unsigned char, so a possibly
        // negative char is converted first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // What a save killed between its write and its rename leaves behind.
    for (const auto& leftover :
         {temporaryPathBeside(target, uuid), temporaryPathBeside(target, lower)}) {
        std::ofstream(leftover) << "{\"half\":";
        fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Look-alikes that are not ours.
    std::vector<fs::path> others = {home.path() / ".defaults.json.not-a-uuid",
                                    temporaryPathBeside(home.path() / "other.json", uuid),
                                    home.path() / (".defaults.json." + uuid + ".bak")};
    // In order: a suffix that is no UUID, a temporary file of a different target, and a UUID with
    // more text after it.
    for (const auto& other : others) {
        std::ofstream(other) << "x";
    }
    // A folder stays even though its name fits, since only files are removed.
    fs::create_directory(temporaryPathBeside(target, makeUuid()));

    // Opening the store is what sets off the clean-up; nothing has been changed or saved through
    // it yet.
    UserDefaults defaults(target);
    EXPECT_EQ(defaults.value("kept"), nlohmann::json(true));
    // The target, three look-alikes and the folder make 5; both leftovers are gone.
    EXPECT_EQ(entries(home.path()), 1u + others.size() + 1u);
    EXPECT_FALSE(fs::exists(temporaryPathBeside(target, uuid)));
    EXPECT_FALSE(fs::exists(temporaryPathBeside(target, lower)));
    // A second pass finds nothing more, and a missing folder counts as nothing to remove instead
    // of an error.
    EXPECT_EQ(removeLeftoverTemporaries(target), 0u);
    EXPECT_EQ(removeLeftoverTemporaries(home.path() / "missing" / "x.json"), 0u);
}

// Only regular files are read, without waiting for a pipe's writer and never past the limit.
TEST(FileBytes, ReadsRegularFilesOnlyAndNoMoreThanTheLimit) {
    quorvane::testing::TempHome home;
    const fs::path folder = home.path();
    std::ofstream(folder / "small") << "12345";
    std::ofstream(folder / "empty");
    // Opening a pipe for reading normally waits for a writer. None comes here, so a read that did
    // not guard against this would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // /dev/zero never reaches an end, so it has to be refused for its type.
    fs::create_symlink("/dev/zero", folder / "zero");
    fs::create_symlink(folder / "small", folder / "link");
    using Failure = FileRead::Failure;
    struct Case {
        fs::path file;
        std::size_t limit;
        std::optional<std::string> bytes;
        Failure failure;
        std::string reason;
    };
    // In the cases that succeed, Failure::missing is just a filler, as failure and reason are
    // compared only when no bytes are expected. The limit itself is allowed: the five bytes of
    // small pass with limit 5 and fail with 4.
    const Case cases[] = {
        {folder / "small", 5, "12345", Failure::missing, ""},
        {folder / "link", 100, "12345", Failure::missing, ""},
        {folder / "empty", 5, "", Failure::missing, ""},
        {folder / "small", 4, std::nullopt, Failure::tooLarge, "larger than 4 bytes"},
        {folder / "pipe", 5, std::nullopt, Failure::notRegular, "not a regular file"},
        {folder / "zero", 5, std::nullopt, Failure::notRegular, "not a regular file"},
        {folder, 5, std::nullopt, Failure::folder, "a folder"},
        {folder / "none", 5, std::nullopt, Failure::missing, "No such file or directory"},
        {folder / "small/x", 5, std::nullopt, Failure::missing, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + std::to_string(c.limit));
        FileRead read = readFile(c.file, c.limit);
        EXPECT_EQ(read.bytes, c.bytes);
        if (!c.bytes) {
            EXPECT_EQ(read.failure, c.failure);
            EXPECT_EQ(read.reason(c.limit), c.reason);
        }
    }
    // Files under /proc tell no size and are read whole.
    auto status = readFileBytes("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
    // Where readFile refuses a file over the limit, readFileStart cuts it: 3 bytes of 12345 give
    // 123, and a limit past the end gives the whole file.
    EXPECT_EQ(readFileStart(folder / "small", 3), "123");
    EXPECT_EQ(readFileStart(folder / "small", 30), "12345");
    EXPECT_EQ(readFileStart(folder / "pipe", 3), std::nullopt);
}

TEST(Uuid, IsVersionFourUpperCaseAndFresh) {
    auto a = makeUuid();
    ASSERT_EQ(a.size(), 36u);
    // After eight digits, a dash, four digits and a dash, index 14 is the first digit of the third
    // group, where a UUID keeps its version.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(a, makeUuid());
    for (char c : a) {
        EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
    }
}

TEST(Log, RendersPublicAndHidesPrivate) {
    EXPECT_EQ(Log::render("Can't write %{public}s: %{public}s", {"a", "b"}), "Can't write a: b");
    // The doubled percent sign prints one and uses up no argument, so the 5 goes to %d. Arguments
    // are passed as text whatever the specifier.
    EXPECT_EQ(Log::render("token %{private}s, %d%%", {"secret", "5"}), "token <private>, 5%");
    std::vector<Log::Entry> seen;
    auto previous = Log::setObserver([&](const Log::Entry& e) { seen.push_back(e); });
    Log("app").error("Server didn't start: %{public}s", std::string("port in use"));
    // The observer holds a reference to seen, so it must be replaced before the vector goes out of
    // scope.
    Log::setObserver(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].category, "app");
    EXPECT_EQ(seen[0].message, "Server didn't start: port in use");
}

TEST(Log, EscapesControlCharactersInArgumentsSoAMessageStaysOneLine) {
    // Control characters can take several bytes: C2 85 is U+0085 and E2 80 A8 is U+2028. The last
    // case holds E2 80 A6, which starts with the same two bytes as U+2028 but must pass unchanged,
    // so whole characters have to be compared. The null byte would end a plain literal, hence the
    // explicit length: 3 + 1 + 3 + 1 + 3 + 3 + 1 = 15.
    struct Case {
        std::string argument, rendered;
    } cases[] = {
        {"Pixel\nquorvane[server] Paired Mallory", "Pixel\\nquorvane[server] Paired Mallory"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
        {"next line\xC2\x85sep\xE2\x80\xA8par\xE2\x80\xA9",
         "next line\\u{85}sep\\u{2028}par\\u{2029}"},
        {"caf\xC3\xA9 \xE2\x80\xA6 plain", "caf\xC3\xA9 \xE2\x80\xA6 plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::render("Paired %{public}s", {c.argument}), "Paired " + c.rendered);
    }
    // The message's own text is ours and stays as written.
    EXPECT_EQ(Log::render("two\nlines %s", {"x"}), "two\nlines x");
}

TEST(UserDefaults, SurvivesAReloadAndIgnoresAnUnreadableFile) {
    quorvane::testing::TempHome home;
    auto file = home.path() / "defaults.json";
    {
        // This store ends with its block, so the values checked below have been through the file.
        UserDefaults d(file);
        d.set("macID", "ABC");
        d.set("openSettings", true);
        d.set("gone", 1);
        d.remove("gone");
    }
    UserDefaults again(file);
    EXPECT_EQ(again.string("macID"), "ABC");
    EXPECT_TRUE(again.flag("openSettings"));
    EXPECT_FALSE(again.value("gone"));
    EXPECT_EQ(modeOf(file), 0600u);
    // Two stores of one file keep each other's keys.
    UserDefaults first(file), second(file);
    // Both stores were opened before either change. The second therefore has to add its key to
    // what is on disk now; writing out only what it loaded would lose a.
    first.set("a", 1);
    second.set("b", 2);
    EXPECT_TRUE(UserDefaults(file).value("a"));
    EXPECT_TRUE(UserDefaults(file).value("b"));
    std::ofstream(file) << "not json";
    UserDefaults broken(file);
    // Text that can't be parsed gives a store without values and raises no error.
    EXPECT_FALSE(broken.value("macID"));
}

TEST(UserDefaults, AChangeMovesAnUnreadableFileAsideInsteadOfReplacingIt) {
    quorvane::testing::TempHome home;
    auto file = home.path() / "defaults.json";
    auto aside = home.path() / "defaults.json.unreadable";
    // The comma before the closing brace makes this invalid JSON, although a person could still
    // recover the value from it.
    std::ofstream(file) << "{\"macID\": \"ABC\",}";
    UserDefaults broken(file);
    broken.set("a", 1);
    EXPECT_EQ(UserDefaults(file).value("a"), nlohmann::json(1));
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(quorvane::testing::fileText(aside), "{\"macID\": \"ABC\",}");
    // A second broken file does not replace the first one set aside.
    std::ofstream(file) << "[]";
    // An empty array is valid JSON but can't hold keys, so it is set aside like broken text. The
    // number in the new name keeps it from overwriting the first copy.
    UserDefaults(file).remove("a");
    UserDefaults(file).set("b", 2);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "defaults.json.unreadable-2"));
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(UserDefaults(file).value("b"), nlohmann::json(2));
}
