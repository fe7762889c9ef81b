/*
 * Checks that InstalledApps::current() gives back the same object while the applications folders
 * stand as they are, and a new reading once one of them changes. The fixture keeps the folders
 * inside a temporary home: install() writes entries and settle() dates folders back. The changes
 * in the table build on one another, each starting from the entries the last one left, so their
 * order matters.
 */
#include "Desktop/InstalledApps.h"

#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Applications folders of a temporary home only.
class InstalledAppsTest : public ::testing::Test {
protected:
    fs::path applications() const { return home.path() / ".local/share/applications"; }

    void install(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nExec=" << file.stem().string()
                            << "\n";
    }

    // Dates every folder back an hour, as folders stand that changed long ago.
    void settle() {
        auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& folder : {home.path() / "system", applications()}) {
            // The system folder isn't there until the last change makes it, and last_write_time
            // would throw on a missing path.
            if (!fs::exists(folder)) {
                continue;
            }
            fs::last_write_time(folder, past);
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_directory()) {
                    fs::last_write_time(entry.path(), past);
                }
            }
        }
    }

    static std::vector<std::string> ids(const DesktopApps& apps) {
        std::vector<std::string> out;
        for (const auto& entry : apps.entries()) {
            out.push_back(entry.id);
        }
        // No order of entries() is relied on, so expected lists must be written in sorted order.
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::TempHome home;
    // Must stay below home, whose path it reads: members are initialized in the order they are
    // declared.
    testing::ScopedVariable dataDirs{"XDG_DATA_DIRS", (home.path() / "system").string()};
};

TEST_F(InstalledAppsTest, IsReadOnceAndAgainOnlyWhenAFolderChanges) {
    install(applications() / "org.example.Term.desktop");
    settle();
    auto first = InstalledApps::current();
    EXPECT_EQ(ids(*first), std::vector<std::string>{"org.example.Term"});
    // Compares the returned handles and not the ids, so an equal but newly read list would fail.
    EXPECT_EQ(InstalledApps::current(), first);

    struct Change {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> ids;
    };
    // A subfolder becomes part of the id: kde/editor.desktop is expected as "kde-editor".
    const Change changes[] = {
        {"a new folder below",
         [&] { install(applications() / "kde" / "editor.desktop"); },
         {"kde-editor", "org.example.Term"}},
        {"an entry added below",
         [&] { install(applications() / "kde" / "viewer.desktop"); },
         {"kde-editor", "kde-viewer", "org.example.Term"}},
        {"an entry removed",
         [&] { fs::remove(applications() / "org.example.Term.desktop"); },
         {"kde-editor", "kde-viewer"}},
        {"a system folder made",
         [&] { install(home.path() / "system/applications/sys.desktop"); },
         {"kde-editor", "kde-viewer", "sys"}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        auto before = InstalledApps::current();
        change.make();
        // Asked before settle(), while the changed folder still has a fresh date.
        auto after = InstalledApps::current();
        EXPECT_EQ(ids(*after), change.ids);
        settle();
        auto settled = InstalledApps::current();
        EXPECT_EQ(ids(*settled), change.ids);
        // With the folders old again, two calls in a row must share one reading.
        EXPECT_EQ(InstalledApps::current(), settled);
    }

    // Other folders are read at once.
    testing::ScopedVariable dataHome("XDG_DATA_HOME", (home.path() / "data").string());
    // The kde entries lie under the former data home and drop out; "sys" comes from XDG_DATA_DIRS,
    // which still holds.
    EXPECT_EQ(ids(*InstalledApps::current()), std::vector<std::string>{"sys"});
}

} // namespace
} // namespace quorvane
