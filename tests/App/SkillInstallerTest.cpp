/*
 * Installs small sets of files into a temporary home and checks both skill folders, one under
 * .agents and one under .claude. installSkill() writes the copies and skillIsCurrent() compares
 * them with the installer's own files, so two installers over one home can tell an old copy from a
 * new one. The failure tests check that a copy which can't be replaced stays whole. They also show
 * that the two folders are replaced one after the other, not as a unit.
 */
#include "App/SkillInstaller.h"

#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

using quorvane::testing::fileText;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The second name has a folder in it, so installing must create subfolders too.
const std::vector<EmbeddedFile> twoFiles{{"SKILL.md", "# skill\n"}, {"more/notes.md", "notes\n"}};

} // namespace

TEST(SkillInstallerTest, TheShippedSkillIsOneGuideNamedQuorvane) {
    const auto& shipped = SkillInstaller::shippedSkill();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(shipped.front().name, "SKILL.md");
    // A prefix test: the guide must open with this header, not merely contain it.
    EXPECT_EQ(shipped.front().content.rfind("---\nname: quorvane\n", 0), 0u);
    EXPECT_NE(shipped.front().content.find("deck.status.json"), std::string_view::npos);
}

TEST(SkillInstallerTest, InstallMakesBothCopiesCurrentAndDropsExtraFiles) {
    quorvane::testing::TempHome home;
    SkillInstaller installer(home.path(), twoFiles);
    EXPECT_EQ(installer.skillFolders(),
              (std::vector<fs::path>{home.path() / ".agents/skills/quorvane",
                                     home.path() / ".claude/skills/quorvane"}));
    EXPECT_FALSE(installer.skillIsCurrent());

    installer.installSkill();
    EXPECT_TRUE(installer.skillIsCurrent());
    for (const auto& folder : installer.skillFolders()) {
        EXPECT_EQ(fileText(folder / "SKILL.md"), "# skill\n");
        EXPECT_EQ(fileText(folder / "more/notes.md"), "notes\n");
    }

    // An extra file does not count against a copy; installing again removes it.
    auto extra = installer.skillFolders()[1] / "extra.md";
    writeFile(extra, "mine");
    EXPECT_TRUE(installer.skillIsCurrent());
    installer.installSkill();
    EXPECT_FALSE(fs::exists(extra));
    // Nothing of the temporary copies is left beside the folders.
    for (const auto& folder : installer.skillFolders()) {
        // A default-constructed iterator marks the end, so this counts directory entries. One
        // means that only the skill folder itself is there.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.parent_path()), {}), 1);
    }
}

TEST(SkillInstallerTest, AnEditedOrMissingFileInEitherCopyIsNotCurrent) {
    quorvane::testing::TempHome home;
    SkillInstaller installer(home.path(), twoFiles);
    installer.installSkill();
    // Only the first copy is changed; one stale copy is enough to make the whole skill not
    // current.
    writeFile(installer.skillFolders()[0] / "more/notes.md", "changed");
    EXPECT_FALSE(installer.skillIsCurrent());
    installer.installSkill();
    fs::remove(installer.skillFolders()[1] / "SKILL.md");
    // A folder now has the file's name. It must count as a missing file, and the next install must
    // be able to replace it.
    fs::create_directory(installer.skillFolders()[1] / "SKILL.md");
    EXPECT_FALSE(installer.skillIsCurrent());
    installer.installSkill();
    EXPECT_TRUE(installer.skillIsCurrent());
}

TEST(SkillInstallerTest, AFailingCopyLeavesTheOldCopyInPlace) {
    quorvane::testing::TempHome home;
    SkillInstaller old(home.path(), twoFiles);
    old.installSkill();
    // A file name longer than the system allows fails the copy halfway, root or not.
    std::string longName(300, 'x');
    // The first file can be written and the second can't, so the failure comes when part of the
    // new copy already exists.
    std::vector<EmbeddedFile> broken{{"SKILL.md", "# new skill\n"}, {longName, "x"}};
    SkillInstaller installer(home.path(), broken);
    try {
        installer.installSkill();
        FAIL() << "the copy should have failed";
    } catch (const SkillInstaller::Failure& failure) {
        // The message names a hidden sibling of the skill folder, with the home shortened to ~:
        // the new copy is built beside the old one, which is why the old one survives.
        EXPECT_EQ(std::string(failure.what()).rfind("Can't write ~/.agents/skills/.quorvane.", 0),
                  0u)
            << failure.what();
    }
    // Asked of the old installer, whose files are the ones that must still be in place.
    EXPECT_TRUE(old.skillIsCurrent());
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / ".agents/skills"), {}), 1);
}

TEST(SkillInstallerTest, AReadOnlyParentOrAPlainFileInTheWayKeepsWhatWasThere) {
    quorvane::testing::TempHome home;
    SkillInstaller installer(home.path(), twoFiles);
    SkillInstaller older(home.path(), {{"SKILL.md", "# old\n"}});
    older.installSkill();
    // ~/.claude is a plain file: the first copy is replaced, the second cannot be made.
    fs::remove_all(home.path() / ".claude");
    writeFile(home.path() / ".claude", "not a folder");
    EXPECT_THROW(installer.installSkill(), SkillInstaller::Failure);
    // The first folder already has the new files although the call threw: a failure in the second
    // does not roll back the first.
    EXPECT_EQ(fileText(installer.skillFolders()[0] / "more/notes.md"), "notes\n");
    EXPECT_FALSE(installer.skillIsCurrent());

    // A read-only ~/.agents/skills: run as a user that permissions bind (root is not).
    fs::remove(home.path() / ".claude");
    older.installSkill();
    // Without the write bit no entry can be created or renamed in this folder, while reading and
    // entering it still work.
    fs::permissions(home.path() / ".agents/skills", fs::perms::owner_read | fs::perms::owner_exec);
    // A child process does the install so that it can give up root for good while the parent keeps
    // its rights.
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            uid_t nobody = 65534;
            std::error_code ignored;
            // Under root the tree is handed to the unprivileged user first, so that the owner's
            // permission bits are what binds the child. lchown changes a link itself and not its
            // target.
            for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
                ::lchown(entry.path().c_str(), nobody, nobody);
            }
            ::lchown(home.path().c_str(), nobody, nobody);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(3);
            }
        }
        // Exit status 0 means that the expected Failure was thrown, 1 that the install wrongly
        // succeeded, and 3 that the user could not be changed.
        try {
            installer.installSkill();
            ::_exit(1);
        } catch (const SkillInstaller::Failure&) {
            ::_exit(0);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Adds the owner's rights back without touching the other bits.
    fs::permissions(home.path() / ".agents/skills", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(fileText(installer.skillFolders()[0] / "SKILL.md"), "# old\n");
    // The second folder was writable, yet it is unchanged: the failure on the first stopped the
    // install before it got there.
    EXPECT_EQ(fileText(installer.skillFolders()[1] / "SKILL.md"), "# old\n");
}
