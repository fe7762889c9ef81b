/*
 * Checks the file that mirrors the deck's variables on disk: its contents, its permissions, when
 * it is written and what happens when writing fails. Each test passes values and made-up times to
 * `update`, then compares the file with `written()` and `writtenAt()`, which describe the last
 * write that succeeded. That last success is what both the equality check and the one-second limit
 * measure against. Failures are seen through the log, since `update` reports them there instead of
 * throwing.
 */
#include "DeckEngine/Language/VariablesFile.h"

#include "Platform/Log.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The iterator gives entries in no fixed order, so the names are sorted before they are compared.
// The tests use this to show that no helper file stays behind after a write.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the error lines logged while it lives.
class LoggedErrors {
public:
    // Takes the place of the current observer, which gets no entries until the destructor puts it
    // back. The callback holds `this`, so the object has to stay where it is while it is
    // installed.
    LoggedErrors() {
        previous_ = Log::setObserver([this](const Log::Entry& entry) {
            if (entry.level == Log::Level::error) {
                lines.push_back(entry.category + ": " + entry.message);
            }
        });
    }
    ~LoggedErrors() { Log::setObserver(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    Log::Observer previous_;
};

class VariablesFileTest : public ::testing::Test {
protected:
    testing::TempHome home;
    // Members are initialized in the order they are declared, and each of the next three depends
    // on the one before it. Reordering them would build a path from a member that doesn't exist
    // yet.
    fs::path folder = home.path() / ".config" / "quorvane";
    fs::path path = folder / "variables.json";
    VariablesFile file{path};
    // A fixed starting point. Time is an argument of `update`, so tests move it forward or back
    // without waiting.
    VariablesFile::Clock::time_point t = VariablesFile::Clock::now();
    Value a = Value(Value::Object{{"plugin", Value::Object{{"x", 1}}}});
    Value b = Value(Value::Object{{"plugin", Value::Object{{"x", 2}}}});
};

TEST_F(VariablesFileTest, WritesPrettySortedJsonWithAboutAndCreatesTheFolder) {
    Value value = Value::parseJson(R"({"zeta": {"path": "a/b", "n": 2.5}, "alpha": [1, null]})");
    file.update(value, t);
    Value onDisk = Value::parseJson(fileText(path));
    EXPECT_EQ(onDisk.member("about"), Value(std::string(VariablesFile::about)));
    EXPECT_EQ(VariablesFile::about.size(), 133u);
    Value withoutAbout = onDisk;
    // The explanatory text is added only on the way to disk, so it has to be taken out before the
    // contents can equal what was passed in.
    withoutAbout.mutableObject().erase("about");
    EXPECT_EQ(withoutAbout, value);
    EXPECT_EQ(file.written(), value) << "written holds the value without about";
    EXPECT_EQ(file.writtenAt(), t);

    std::string text = fileText(path);
    EXPECT_THAT(text, HasSubstr("\"a/b\""));
    // Positions in the raw text show the order of the keys, which parsing would hide.
    EXPECT_LT(text.find("\"about\""), text.find("\"alpha\""));
    EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));
    EXPECT_LT(text.find("\"n\""), text.find("\"path\""));
    EXPECT_THAT(text, HasSubstr("\n  \"alpha\": [\n    1,\n    null\n  ],\n"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"variables.json"});
}

TEST_F(VariablesFileTest, SkipsEqualValuesAndWritesAtMostOnceASecond) {
    file.update(a, t);
    fs::remove(path); // from now on, the file exists only if something was written
    file.update(a, t + 5s);
    EXPECT_FALSE(fs::exists(path)) << "an equal value is not written again";

    file.update(b, t + 400ms);
    EXPECT_FALSE(fs::exists(path)) << "less than a second after the last write";
    file.update(a, t + 1s);
    EXPECT_FALSE(fs::exists(path)) << "equal to what was written: B never reaches the file";
    EXPECT_EQ(file.written(), a);

    // Exactly one second after the last write is enough. The call just above at the same time
    // wrote nothing, so the limit still counts from `t`.
    file.update(b, t + 1s);
    ASSERT_TRUE(fs::exists(path)) << "a second or more has passed";
    EXPECT_EQ(Value::parseJson(fileText(path)).member("plugin"), b.member("plugin"));
    EXPECT_EQ(file.writtenAt(), t + 1s);

    // The elapsed time is negative here. A plain check for less than a second would block writes
    // until the clock caught up again.
    file.update(a, t - 1h);
    EXPECT_EQ(file.written(), a) << "a clock set back does not hold writes off";
    EXPECT_EQ(file.writtenAt(), t - 1h);
}

TEST_F(VariablesFileTest, AboutIsNotPartOfTheComparison) {
    Value withAbout = a;
    withAbout.setMember("about", "mine");
    // The file gets the fixed text in place of `"mine"`, but `written()` keeps the value as it was
    // passed. The same value therefore compares as equal next time and is not written again.
    file.update(withAbout, t);
    EXPECT_EQ(Value::parseJson(fileText(path)).member("about"),
              Value(std::string(VariablesFile::about)));
    EXPECT_EQ(file.written(), withAbout);
    fs::remove(path);
    file.update(withAbout, t + 2s);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(VariablesFileTest, WritesOtherCasesWithoutAbout) {
    // Only an object has room for an `about` member, so other values are written as they are, with
    // a newline at the end.
    file.update(Value(Value::Array{1, "x"}), t);
    EXPECT_EQ(Value::parseJson(fileText(path)), Value(Value::Array{1, "x"}));
    file.update(Value(), t + 1s);
    EXPECT_EQ(fileText(path), "null\n");
}

TEST_F(VariablesFileTest, NeverWritesNaNAndRetriesEachUpdate) {
    file.update(a, t);
    LoggedErrors errors;
    Value bad = Value(Value::Object{{"x", std::numeric_limits<double>::quiet_NaN()}});
    Value infinite = Value(Value::Array{-std::numeric_limits<double>::infinity()});
    file.update(bad, t + 2s);
    // The repeated call with the same time logs again: a failed attempt neither counts as written
    // nor starts the one-second wait.
    file.update(bad, t + 2s);
    file.update(infinite, t + 3s);
    ASSERT_EQ(errors.lines.size(), 3u) << "one log line per call";
    EXPECT_THAT(errors.lines[0], HasSubstr("deck: Can't write " + path.string() + ": "));
    EXPECT_EQ(file.written(), a);
    EXPECT_EQ(file.writtenAt(), t);
    EXPECT_EQ(Value::parseJson(fileText(path)).member("plugin"), a.member("plugin"));
    EXPECT_EQ(entries(folder), std::vector<std::string>{"variables.json"});

    // Half a second after the first failed attempt and earlier than the last one, yet it is
    // written, because the last success was at `t`.
    file.update(b, t + 2500ms);
    EXPECT_EQ(file.written(), b) << "the next good value is written at once";
}

TEST_F(VariablesFileTest, FailedWriteIsLoggedAndRetried) {
    fs::create_directories(path); // a folder in the file's place: the rename fails
    LoggedErrors errors;
    file.update(a, t);
    file.update(a, t);
    EXPECT_EQ(errors.lines.size(), 2u);
    EXPECT_FALSE(file.written());
    // The folder is empty, so a plain remove is enough. The next call succeeds at the same `t`,
    // since no earlier write has set a time.
    fs::remove(path);
    file.update(a, t);
    EXPECT_EQ(file.written(), a);
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(VariablesFileTest, ReplacesAnEarlierFileWithMode0600) {
    fs::create_directories(folder);
    {
        // The inner block closes the stream, so the old contents are on disk before the update.
        // Their length matters: writing over them in place could leave a tail behind `1\n`.
        std::ofstream old(path);
        old << "old contents that are longer than the new ones";
    }
    fs::permissions(path, fs::perms(0644));
    file.update(Value(1), t);
    EXPECT_EQ(fileText(path), "1\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"variables.json"});
}

TEST_F(VariablesFileTest, LogsTheRealReasonAndLeavesNothingBeside) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"a folder in the file's place", [&] { fs::create_directories(path / "inside"); },
         "Is a directory"},
        {"a folder that can't be written",
         [&] {
             fs::create_directories(folder);
             // Mode 0500 still lets the folder be listed and entered, but no file can be created
             // in it.
             fs::permissions(folder, fs::perms(0500));
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as a `string_view`, since comparing two `const char*` would compare addresses.
        if (std::string_view(c.reason) == "Permission denied" && ::geteuid() == 0) {
            continue; // root writes anywhere
        }
        c.arrange();
        LoggedErrors errors;
        // The same value can be used for each case because none of them succeeds, so it never
        // equals what was written.
        file.update(a, t);
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_EQ(errors.lines[0],
                  "deck: Can't write " + path.string() + ": " + std::string(c.reason));
        // Gives write access back first, otherwise the cleanup would fail. After it the folder has
        // to be empty, which also gives the next case a clean start.
        fs::permissions(folder, fs::perms(0700));
        fs::remove_all(path);
        EXPECT_TRUE(entries(folder).empty());
    }
}

} // namespace
} // namespace quorvane
