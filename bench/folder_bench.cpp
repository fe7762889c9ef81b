// Median time of one unchanged ConfigFolder::check of a deck folder with a 200 KB deck.json, 50
// key files and 20 plugins with 5 keys each, against a plain scan of the same folder in the same
// run: listing its folders and reading and stat'ing the same files with bare system calls.
// Last line: ratio=<ours / plain>.

#include "DeckEngine/Folder/ConfigFolder.h"
#include "Support/TempHome.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// These counts size the generated folder, the load check in main and the printed summary, so a
// change here reaches all three. With the present values the folder holds 1 + 50 + 20 * (1 + 1 +
// 5) = 191 files.
constexpr int keyFiles = 50;
constexpr int plugins = 20;
constexpr int keysPerPlugin = 5;
constexpr std::size_t deckBytes = 200 * 1024;
// An odd count leaves one sample in the middle of the sorted times, with 100 on either side.
constexpr int rounds = 201;

// Creates missing parent folders first, so makeFolder can write in any order. The stream is a
// temporary that is destroyed at the end of its statement, which flushes and closes the file
// before write returns.
void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string deckText() {
    std::string text = "{ pages: { home: [\n";
    // The size is tested before a key is added, so the text ends slightly above deckBytes rather
    // than below it.
    for (int n = 0; text.size() < deckBytes; ++n) {
        // The remainder keeps the reference within the plugins that makeFolder creates: key 23
        // shows {p3.count}, and no key names anything past p19.
        text += "  { title: \"Key " + std::to_string(n) + " {p" + std::to_string(n % plugins) +
                ".count}\", press: [{ page: \"home\" }] },\n";
    }
    return text + "] } }\n";
}

void makeFolder(const fs::path& folder) {
    write(folder / "deck.json", deckText());
    for (int k = 0; k < keyFiles; ++k) {
        write(folder / "keys" / ("k" + std::to_string(k) + ".json5"),
              "{ title: \"{item.title}\", detail: \"key " + std::to_string(k) + "\" }");
    }
    for (int p = 0; p < plugins; ++p) {
        fs::path plugin = folder / "plugins" / ("p" + std::to_string(p));
        write(plugin / "plugin.json5",
              "{ protocol: 1, run: [\"./run.sh\", \"--fast\"], every: \"5s\", "
              "values: { count: \"how many\" } }");
        write(plugin / "run.sh", "#!/bin/sh\necho '{\"count\": 1}'\n");
        for (int k = 0; k < keysPerPlugin; ++k) {
            // The names x0 to x4 repeat in every plugin; the plugin's own folder keeps them apart.
            write(plugin / "keys" / ("x" + std::to_string(k) + ".json5"), "{ title: \"x\" }");
        }
    }
}

// Gives bare names in the order readdir yields them. Names starting with a dot are left out, which
// also drops "." and "..". A folder that can't be opened gives an empty list, so the loops over it
// do nothing.
std::vector<std::string> list(const fs::path& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Returns the number of bytes read, or 0 for a file that can't be opened. Taking the size from
// fstat first allows one allocation and one read per file, which keeps the baseline cheap.
std::size_t readAll(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    ::fstat(fd, &info);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// What any poller of the folder does at least: list it and read or stat every file.
std::size_t plainScan(const fs::path& folder) {
    std::size_t total = readAll(folder / "deck.json");
    for (const auto& name : list(folder / "keys")) {
        total += readAll(folder / "keys" / name);
    }
    for (const auto& name : list(folder / "plugins")) {
        fs::path plugin = folder / "plugins" / name;
        struct stat info {};
        ::stat(plugin.c_str(), &info);
        total += readAll(plugin / "plugin.json5");
        ::stat((plugin / "run.sh").c_str(), &info);
        // run.sh is not read: the second stat has overwritten the plugin folder's data in info, so
        // its size comes from there.
        total += static_cast<std::size_t>(info.st_size);
        for (const auto& key : list(plugin / "keys")) {
            total += readAll(plugin / "keys" / key);
        }
    }
    return total;
}

using quorvane::bench::seconds;

using quorvane::bench::median;

} // namespace

int main() {
    using namespace quorvane;
    // Declared before config, so it is destroyed after it.
    testing::TempHome temporaryHome;
    const fs::path& home = temporaryHome.path();
    fs::path folder = home / ".config/quorvane";
    // The folder must be complete before the first check, since the timed rounds rely on nothing
    // in it changing afterwards.
    makeFolder(folder);

    auto builtIns = PluginManifest::builtInManifests("bench");
    ConfigFolder config(folder, home / "last-loaded-deck.json");
    // One time serves all the checks, so the clock can't make one round differ from another.
    auto now = std::chrono::system_clock::now();
    // This check is not timed. It loads the folder and leaves config with the state that the timed
    // checks compare against.
    auto first = config.check(builtIns, now);
    // The manifest count must match exactly, while the key count is a lower bound: 50 + 20 * 5 =
    // 150 generated keys, plus whatever else the catalog brings.
    if (!first || !first->loaded || first->catalog.manifests.size() != builtIns.size() + plugins ||
        first->keys.keys.size() < keyFiles + plugins * keysPerPlugin) {
        std::fprintf(stderr, "the generated folder did not load: %s\n",
                     first && !first->errors.empty() ? first->errors.front().c_str() : "");
        return 1;
    }

    std::vector<double> ours, plain;
    std::size_t sink = 0;
    bool changed = false;
    for (int round = 0; round < rounds; ++round) {
        // Both kinds of run alternate within a round, so a slow spell of the machine falls on
        // both. The |= remembers an outcome from any round without stopping the loop.
        ours.push_back(seconds([&] { changed |= config.check(builtIns, now).has_value(); }));
        plain.push_back(seconds([&] { sink += plainScan(folder); }));
    }
    // An outcome here means that a check did more than find the folder unchanged, so the times
    // would not measure the intended case and no ratio is printed.
    if (changed) {
        std::fprintf(stderr, "an unchanged folder gave an outcome\n");
        return 1;
    }
    double oursMedian = median(ours);
    double plainMedian = median(plain);
    // sink adds up the bytes of all the scans; divided by rounds it gives the bytes of one scan,
    // as the files stay the same.
    std::printf("folder: %zu bytes of deck.json, %d key files, %d plugins with %d keys each "
                "(%zu bytes scanned)\n",
                deckText().size(), keyFiles, plugins, keysPerPlugin, sink / rounds);
    std::printf("unchanged ConfigFolder::check median: %.3f ms\n", oursMedian * 1e3);
    std::printf("plain scan median: %.3f ms\n", plainMedian * 1e3);
    std::printf("ratio=%.2f\n", oursMedian / plainMedian);
    return 0;
}
