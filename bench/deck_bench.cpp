// Median time to parse a generated 2,000-key deck (about 300 KB of JSON5) with DeckFile::parse,
// against nlohmann-json parsing the same deck written as plain JSON. Last line: ratio=<ours /
// nlohmann>.

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DeckFile.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

constexpr int pageCount = 20;
constexpr int keysPerPage = 100;
// An odd count, so the median is a true middle sample: index 15 of the sorted 31.
constexpr int rounds = 31;

// One deck in two spellings: JSON5 (bare keys, single quotes, comments, trailing commas) and
// plain JSON.
struct DeckTexts {
    std::string json5;
    std::string json;
};

// Appends one piece to both texts, which keeps the two spellings in step. Each piece brings its
// own punctuation, as nothing is inserted between pieces.
void add(DeckTexts& texts, const std::string& json5, const std::string& json) {
    texts.json5 += json5;
    texts.json += json;
}

// A member: `name: value` in JSON5, `"name": value` in JSON.
void member(DeckTexts& texts, const std::string& name, const std::string& value5,
            const std::string& value) {
    add(texts, name + ": " + value5 + ", ", "\"" + name + "\": " + value + ", ");
}

std::string quoted5(const std::string& text) {
    return "'" + text + "'";
}
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Writes one key into both texts. `n` is unique across the deck: page 3, index 7 gives 307. The
// key links to the following page, and page 19 wraps round to "p0", a name that generate()
// replaces afterwards.
void key(DeckTexts& texts, int page, int index) {
    std::string n = std::to_string(page * keysPerPage + index);
    std::string target = "p" + std::to_string((page + 1) % pageCount);
    add(texts, "      { ", "{");
    // Every fourth key is a repeated one: 25 on a page, 500 in the deck.
    if (index % 4 == 0) {
        member(texts, "use", quoted5("workspace"), quoted("workspace"));
        member(texts, "repeat", quoted5("tmux.workspaces"), quoted("tmux.workspaces"));
        member(texts, "where", quoted5("!item.selected"), quoted("!item.selected"));
    }
    member(texts, "title", quoted5("Key " + n + " {tmux.count}"),
           quoted("Key " + n + " {tmux.count}"));
    add(texts, "style: [{ when: 'ci.failed > " + n + "', background: '#FF3B30' }], ",
        "\"style\": [{\"when\": \"ci.failed > " + n + "\", \"background\": \"#FF3B30\"}], ");
    // The JSON5 piece keeps a comma after the last member, which plain JSON forbids, so the JSON
    // piece closes the object straight after the array. Both end with the comma that separates
    // keys.
    add(texts, "press: [{ page: '" + target + "' }, { 'rex.send': 'key " + n + "' }], },\n",
        "\"press\": [{\"page\": \"" + target + "\"}, {\"rex.send\": \"key " + n + "\"}]},");
}

DeckTexts generate() {
    DeckTexts texts;
    add(texts, "// generated deck\n{\n  layout: { columns: 8, rows: 4 },\n  pages: {\n",
        "{\"layout\": {\"columns\": 8, \"rows\": 4}, \"pages\": {");
    for (int page = 0; page < pageCount; ++page) {
        std::string name = page == 0 ? "home" : "p" + std::to_string(page);
        add(texts, "    " + name + ": [\n", "\"" + name + "\": [");
        for (int index = 0; index < keysPerPage; ++index) {
            key(texts, page, index);
        }
        // JSON has no trailing commas: drop the last one.
        texts.json.pop_back();
        // JSON5 takes a comma after every page, JSON only between pages.
        add(texts, "    ],\n", page + 1 < pageCount ? "]," : "]");
    }
    add(texts, "  },\n}\n", "}}");
    // Page "p0" is written as "home"; point its links there.
    for (auto* text : {&texts.json5, &texts.json}) {
        // Searching from the start each time still ends, because the replacement doesn't contain
        // the pattern. The quotes are part of the pattern, so only the whole name matches. Both
        // quote styles are tried on both texts; the one a text doesn't use finds nothing.
        for (std::size_t at; (at = text->find("'p0'")) != std::string::npos;) {
            text->replace(at, 4, "'home'");
        }
        for (std::size_t at; (at = text->find("\"p0\"")) != std::string::npos;) {
            text->replace(at, 4, "\"home\"");
        }
    }
    return texts;
}

using quorvane::bench::seconds;

using quorvane::bench::median;

} // namespace

int main() {
    using namespace quorvane;
    DeckTexts texts = generate();
    const ReadyMadeKeys& keys = bundledReadyMadeKeys();

    // This parse is untimed and serves the check below.
    DeckFile deck = DeckFile::parse(texts.json5, keys);
    std::size_t keyCount = 0;
    for (const auto& [name, page] : deck.pages) {
        keyCount += page.keys.size();
    }
    auto json = nlohmann::json::parse(texts.json);
    // A key with `repeat` has to count once for the total to be 20 * 100 = 2,000. Comparing the
    // page counts of both parsers guards against timing two different decks.
    if (keyCount != pageCount * keysPerPage || json["pages"].size() != deck.pages.size()) {
        std::fprintf(stderr, "the generated deck is not what it should be\n");
        return 1;
    }

    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        // Each result is destroyed inside the timed lambda, so both times include freeing the
        // parsed deck as well as building it.
        ours.push_back(seconds([&] { DeckFile::parse(texts.json5, keys); }));
        theirs.push_back(seconds([&] { auto parsed = nlohmann::json::parse(texts.json); }));
    }
    double oursMedian = median(ours);
    double theirsMedian = median(theirs);
    std::printf("deck: %zu keys, %zu bytes of JSON5, %zu bytes of JSON\n", keyCount,
                texts.json5.size(), texts.json.size());
    std::printf("DeckFile::parse median: %.3f ms\n", oursMedian * 1e3);
    std::printf("nlohmann::json::parse median: %.3f ms\n", theirsMedian * 1e3);
    std::printf("ratio=%.2f\n", oursMedian / theirsMedian);
    return 0;
}
