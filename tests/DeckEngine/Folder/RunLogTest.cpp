/*
 * Checks the log file that RunLog::append writes: each entry gets a UTC time in front and ends in
 * a line break. A file above the limit is first cut to its newer half, and the entry is added
 * after that. Time is passed in, so the expected text is exact.
 */
#include "DeckEngine/Folder/RunLog.h"

#include "Platform/FileBytes.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2026-01-02T03:04:05Z and a fraction.
const auto at = std::chrono::system_clock::from_time_t(1767323045) + 789ms;
// Parts of a second are dropped, not rounded: 5.789 seconds is written as 05.
const std::string stamp = "2026-01-02T03:04:05Z ";

class RunLogTest : public ::testing::Test {
protected:
    std::string content() const { return readFileBytes(log.file).value_or("<none>"); }
    void fill(std::string_view bytes) const { std::ofstream(log.file, std::ios::binary) << bytes; }

    // Must stay above log: members are initialised in the order they're declared, and log's path
    // needs home.
    testing::TempHome home;
    RunLog log{home.path() / "deck.log"};
};

TEST_F(RunLogTest, WritesEntriesWithTheirTimeAndOneLineBreak) {
    log.append("ran echo", at);
    // This entry already ends in a line break and gets no second one, while the empty entry below
    // still gets its time and a break.
    log.append("output\nover lines\n", at + 1s);
    log.append("", at + 2s);
    EXPECT_EQ(content(), stamp + "ran echo\n" + "2026-01-02T03:04:06Z output\nover lines\n" +
                             "2026-01-02T03:04:07Z \n");
    struct stat info {};
    ASSERT_EQ(::stat(log.file.c_str(), &info), 0);
    // A new file can be read and written by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RunLogTest, AnExistingFileKeepsItsMode) {
    fill("old\n");
    fs::permissions(log.file, fs::perms(0644));
    log.append("new", at);
    EXPECT_EQ(fs::status(log.file).permissions(), fs::perms(0644));
    EXPECT_EQ(content(), "old\n" + stamp + "new\n");
}

TEST_F(RunLogTest, CutsToTheNewerHalfFromALineStartOnlyAboveTheLimit) {
    // 100,000 bytes: kept whole.
    std::string atLimit = std::string(60000, 'a') + "\n" + std::string(39999, 'b');
    ASSERT_EQ(atLimit.size(), 100000u);
    fill(atLimit);
    log.append("x", at);
    EXPECT_TRUE(content() == atLimit + stamp + "x\n");

    // 100,001 bytes: the last 50,000, from just after their first line break.
    std::string above =
        std::string(60000, 'a') + "\n" + std::string(20000, 'b') + "\n" + std::string(19999, 'c');
    ASSERT_EQ(above.size(), 100001u);
    // The last 50,000 bytes are 9,999 a, a line break and the 40,000 bytes after it, so the a's
    // are dropped.
    fill(above);
    log.append("x", at);
    EXPECT_TRUE(content() ==
                std::string(20000, 'b') + "\n" + std::string(19999, 'c') + stamp + "x\n");

    // A tail without a line break stays whole, beginning mid-entry.
    std::string unbroken = std::string(30000, 'a') + "\n" + std::string(70001, 'b');
    fill(unbroken);
    log.append("x", at);
    EXPECT_TRUE(content() == std::string(50000, 'b') + stamp + "x\n");
}

TEST_F(RunLogTest, ASmallLimitCutsAtALineBreakInsideAnEntry) {
    // The file has 24 bytes, more than 20, so the last 10 are taken: "st", a break, "second" and a
    // break. What follows the first break is kept. The new entry then takes the file above 20
    // again, as the limit is checked before adding.
    RunLog small{log.file, 20};
    fill("0123456789\nfirst\nsecond\n");
    small.append("y", at);
    EXPECT_EQ(content(), "second\n" + stamp + "y\n");
}

TEST_F(RunLogTest, AMissingFolderLosesTheEntrySilently) {
    RunLog lost{home.path() / "gone" / "deck.log"};
    // The folder isn't created and nothing is thrown. The same log works again once the folder
    // exists.
    lost.append("x", at);
    EXPECT_FALSE(fs::exists(lost.file));
    fs::create_directories(lost.file.parent_path());
    lost.append("y", at);
    EXPECT_EQ(readFileBytes(lost.file), stamp + "y\n");
}

} // namespace
} // namespace quorvane
