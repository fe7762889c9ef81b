// After one value change, the decks of 10 phones showing a 16 x 16 grid page of templated keys
// repeated over 200 workspaces are built again; against that, the same finished decks are
// serialised with nlohmann-json. Medians over many rounds. Last line: ratio=<render /
// serialise>.

#include "DeckEngine/Controller/DeckController.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

// Each phone gets its own deck, so the ten builds and the ten serialised texts are both counted in
// every round.
constexpr int phones = 10;
constexpr int workspaceCount = 200;
// An odd count leaves one middle sample, the 51st of 101 once sorted.
constexpr int rounds = 101;

// The grid has 16 x 16 = 256 cells, more than the 200 workspaces, so one page has room for them
// all.
const char* deckText =
    "{ layout: { columns: 16, rows: 16 }, pages: { home: { keys: [{ repeat: 'workspaces',"
    " title: '{item.title}', detail: '{item.topic} in {item.name}', corner: '{item.app}',"
    " status: '{item.status}', selected: '{item.selected}', dim: '{item.stale}',"
    " style: [{ when: 'item.status == \"blocked\"', pulse: true }],"
    " press: ['focus'], hold: [{ 'tmux.new': '{item.folder}' }] }],"
    " empty: { press: ['new'] } } } }";

// Only the first title depends on the round: round 5 gives "workspace 0#5", while the other 199
// entries repeat unchanged. That is the single change each update has to handle.
Value workspaces(int round) {
    static const char* statuses[] = {"idle", "working", "done", "error", "blocked", "none"};
    Value::Array list;
    for (int i = 0; i < workspaceCount; ++i) {
        // Statuses cycle by i % 6, so workspaces 4, 10 and on to 196 are blocked: 33 keys that
        // meet the deck's pulse condition.
        list.push_back(Value::Object{
            {"id", "@" + std::to_string(i)},
            {"title",
             "workspace " + std::to_string(i) + (i == 0 ? "#" + std::to_string(round) : "")},
            {"name", "repo-" + std::to_string(i % 17)},
            {"topic", "fixing the flaky test in module " + std::to_string(i)},
            {"app", "tmux"},
            {"folder", "/home/user/code/repo-" + std::to_string(i % 17)},
            {"status", statuses[i % 6]},
            {"selected", i == 3},
        });
    }
    return Value::Object{{"running", true}, {"workspaces", std::move(list)}};
}

using quorvane::bench::median;

} // namespace

int main() {
    asio::io_context io;
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    // One controller serves all rounds, so from the second round on an update follows values that
    // differ by one title.
    DeckController controller(io.get_executor(), DeckFile::decode(deckText), folder);
    std::vector<DeckController::Tool> tools{{"tmux", "tmux"}};

    std::vector<double> render;
    std::vector<double> serialise;
    std::size_t bytes = 0;
    std::size_t keys = 0;
    for (int round = 0; round < rounds; ++round) {
        std::map<std::string, Value> values{{"tmux", workspaces(round)}};
        std::vector<Deck> decks;
        decks.reserve(phones);

        // The values are made and the vector reserved before the clock starts, which keeps both
        // out of the render time.
        auto start = std::chrono::steady_clock::now();
        controller.update(values, {}, std::string("tmux"), tools);
        auto now = DeckController::Clock::now();
        for (int phone = 0; phone < phones; ++phone) {
            decks.push_back(controller.deck("phone " + std::to_string(phone), now));
        }
        auto built = std::chrono::steady_clock::now();
        std::size_t size = 0;
        for (const auto& deck : decks) {
            // The span covers toJson as well as dump, and summing the sizes puts the text to use.
            size += toJson(deck).dump().size();
        }
        auto written = std::chrono::steady_clock::now();

        render.push_back(std::chrono::duration<double>(built - start).count());
        serialise.push_back(std::chrono::duration<double>(written - built).count());
        bytes = size;
        keys = decks.front().keys.size();
    }
    double renderMedian = median(render);
    double serialiseMedian = median(serialise);
    std::printf("%d phones, %zu keys a deck, %zu bytes of JSON in all\n", phones, keys, bytes);
    std::printf("update and build the decks, median: %.3f ms\n", renderMedian * 1e3);
    std::printf("nlohmann-json serialising, median: %.3f ms\n", serialiseMedian * 1e3);
    // Below 1, updating and building the decks took less time than serialising them.
    std::printf("ratio=%.2f\n", renderMedian / serialiseMedian);
}
