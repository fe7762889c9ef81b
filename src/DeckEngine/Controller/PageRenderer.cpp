/*
 * Builds the deck for one page in a single pass over a PageBuilder. The constructor picks the
 * page, build() makes the page keys, Back and the dock, and only then places them, because slots
 * and overflow follow from how many there are. Every key passes through applyMark, which fills the
 * result's bindings with the ids that a key down later looks up. The static helpers for repeated
 * lists and attention serve both the keys and the search over other pages for Back, so the two
 * agree on which items a page has.
 */
#include "DeckEngine/Controller/PageRenderer.h"

#include "DeckEngine/Controller/KeyLook.h"
#include "DeckModel/Base64Url.h"
#include "DeckModel/Sha256.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>

namespace quorvane {

namespace {

const std::string homePage = "home";

// Null for an expression that is not a path; otherwise a pointer into the expression, good only
// while that lives.
const Expression::Path* pathOf(const Expression& expression) {
    return std::get_if<Expression::Path>(&expression.node());
}

// Whether the repeat expression is exactly the path `elsewhere`.
bool repeatsElsewhere(const std::optional<Expression>& repeat) {
    const Expression::Path* path = repeat ? pathOf(*repeat) : nullptr;
    return path && path->names.size() == 1 && path->names.front() == "elsewhere";
}

// Whether the repeat expression is a path whose last name is "workspaces".
bool repeatsWorkspaces(const std::optional<Expression>& repeat) {
    // Both "workspaces" and "alpha.workspaces" match.
    const Expression::Path* path = repeat ? pathOf(*repeat) : nullptr;
    return path && path->names.back() == "workspaces";
}

// The SHA-256 of the element's compact JSON, in standard base64.
std::string digestOf(const Value& element) {
    std::string json;
    try {
        json = element.jsonText();
    } catch (const ValueJsonError&) {
        // Elements that have no JSON all share the digest of the empty text; the position in the
        // key id still tells them apart.
        json.clear();
    }
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    auto digest = sha256(bytes);
    return base64Encode(digest);
}

// Item 7 of tool "alpha" is "alpha/7", and "/7" without a tool. Key ids and attention entries both
// use this form, and needsYou() compares the latter across pages.
std::string identityOf(const PageRenderer::Item& item) {
    return item.tool.value_or("") + "/" + item.element.member("id").text();
}

// Builds one page: the keys first, then their arrangement on the grid or in fit order.
class PageBuilder {
public:
    // An unknown page falls back to "home", and without that to an empty page. pageName_ follows
    // the page actually shown, so key ids and the overflow name that one and not the one
    // requested.
    PageBuilder(const DeckFile& file, const PageRenderer::Request& request)
        : file_(file), request_(request), scope_{request.root, std::nullopt} {
        if (auto found = file.pages.find(request.page); found != file.pages.end()) {
            pageName_ = request.page;
            page_ = &found->second;
        } else if (auto home = file.pages.find(homePage); home != file.pages.end()) {
            pageName_ = homePage;
            page_ = &home->second;
        } else {
            pageName_ = homePage;
            page_ = &emptyPage_;
        }
        // Gathered from the whole list, before any `where`, because a key that reads "elsewhere"
        // reads all of it.
        if (const Value* elsewhere = request.root.find("elsewhere")) {
            if (const auto* elements = elsewhere->elements()) {
                for (const auto& element : *elements) {
                    elsewhereTools_.insert(element.member("tool").text());
                }
            }
        }
    }

    // Can run once per builder: it moves the result out at the end.
    PageRenderer::Result build() {
        buildPageKeys();
        if (page_->back) {
            BuiltKey back = backKey(needsYou());
            back_ = applyMark(std::move(back.key), back.binding, result_.bindings, request_.marks);
        }
        // Dock ids carry no page name, so a dock key keeps its id, and with it its mark, from page
        // to page.
        for (std::size_t i = 0; i < file_.dock.size(); ++i) {
            KeySpec spec = file_.dock[i].resolved(file_.readyMade);
            bool stale = keyReadsStale(spec, std::nullopt, request_.stale,
                                       request_.workspacesPlugin, elsewhereTools_);
            BuiltKey built = buildKey(file_, spec, "dock[" + std::to_string(i) + "]", scope_,
                                      std::nullopt, stale);
            dock_.push_back(
                applyMark(std::move(built.key), built.binding, result_.bindings, request_.marks));
        }

        Deck& deck = result_.deck;
        deck.haptics = file_.haptics;
        // A previewed layout takes the place of the file's for the whole deck.
        const DeckLayout& layout = request_.layout ? *request_.layout : file_.layout;
        deck.layout = layout;
        if (auto grid = layout.grid()) {
            layOutGrid(*grid);
        } else {
            // Without a grid there are no cells, so no empty keys and no overflow: page keys, Back
            // and dock simply follow one another.
            deck.keys = allKeys();
        }
        return std::move(result_);
    }

private:
    void buildPageKeys() {
        for (std::size_t i = 0; i < page_->keys.size(); ++i) {
            KeySpec spec = page_->keys[i].resolved(file_.readyMade);
            std::string base = "pages." + pageName_ + "[" + std::to_string(i) + "]";
            if (!spec.repeatOver) {
                bool stale = keyReadsStale(spec, std::nullopt, request_.stale,
                                           request_.workspacesPlugin, elsewhereTools_);
                BuiltKey built =
                    buildKey(file_, spec, std::move(base), scope_, std::nullopt, stale);
                addPageKey(std::move(built));
                continue;
            }
            auto items =
                PageRenderer::repeatItems(file_, spec, request_.root, request_.workspacesPlugin);
            std::vector<std::string> identities;
            identities.reserve(items.size());
            // Counted in a pass of its own, since the first of two duplicates must already be
            // known as one when its id is made.
            std::unordered_map<std::string, int> counts;
            for (const auto& item : items) {
                identities.push_back(identityOf(item));
                ++counts[identities.back()];
            }
            bool agent = repeatsElsewhere(spec.repeatOver);
            bool toolBound = agent || repeatsWorkspaces(spec.repeatOver);
            for (std::size_t n = 0; n < items.size(); ++n) {
                const auto& item = items[n];
                std::string id = item.element.member("id").text();
                std::string key;
                // A unique item's id leaves out its position, so it survives reordering. Items
                // without an id or with a shared one are named by position and content instead.
                // Ids 1, 2, 2 of tool "a" give "base/a/1", "base~a/1/digest" and
                // "base~a/2/digest". If such an item moves or changes, it gets a new id, and a
                // press on the old one cannot reach a different element.
                if (!id.empty() && counts[identities[n]] == 1) {
                    key = base + "/" + identities[n];
                } else {
                    key = base + "~" + item.tool.value_or("") + "/" + std::to_string(n) + "/" +
                          digestOf(item.element);
                }
                bool stale = keyReadsStale(spec, item.tool, request_.stale,
                                           request_.workspacesPlugin, elsewhereTools_);
                Expression::Scope scope{request_.root, item.element};
                BuiltKey built = buildKey(file_, spec, std::move(key), scope, item.tool, stale);
                built.binding.agent = agent;
                // Items of other lists get no tool here, though the binding's plugin still names
                // their source.
                if (toolBound) {
                    built.binding.tool = item.tool;
                }
                addPageKey(std::move(built));
            }
        }
    }

    // attention_ and pageKeys_ grow together, so one index means the same key in both; overflow()
    // relies on that.
    void addPageKey(BuiltKey built) {
        attention_.push_back(PageRenderer::bindingNeedsAttention(built.binding));
        pageKeys_.push_back(
            applyMark(std::move(built.key), built.binding, result_.bindings, request_.marks));
    }

    // Whether some page shows a blocked workspace that this page does not show.
    bool needsYou() const {
        // If this page lists "a/1" and another lists "a/1" and "a/2", both blocked, only "a/2"
        // counts. Items that did not fit the grid still count as shown, as the layout plays no
        // part here. The loop below also visits this page, but finds nothing new there.
        std::set<std::string> shown;
        for (const auto& entry : PageRenderer::attentionItems(file_, pageName_, request_.root,
                                                              request_.workspacesPlugin)) {
            shown.insert(entry.identity);
        }
        for (const auto& [name, page] : file_.pages) {
            for (const auto& entry : PageRenderer::attentionItems(file_, name, request_.root,
                                                                  request_.workspacesPlugin)) {
                if (entry.blocked && !shown.contains(entry.identity)) {
                    return true;
                }
            }
        }
        return false;
    }

    std::vector<std::optional<Key>> allKeys() const {
        std::vector<std::optional<Key>> keys(pageKeys_.begin(), pageKeys_.end());
        if (back_) {
            keys.emplace_back(*back_);
        }
        keys.insert(keys.end(), dock_.begin(), dock_.end());
        return keys;
    }

    // With Back the whole last row is kept from page keys, otherwise just the dock's cells. For 5
    // columns, 3 rows and two dock keys, a page with Back has 15 - 5 = 10 slots: page keys in
    // cells 0 to 9, Back in 10, empty keys in 11 and 12, the dock in 13 and 14. Without Back there
    // are 13 slots.
    void layOutGrid(const DeckLayout::Grid& grid) {
        std::int64_t c = grid.columns;
        std::int64_t r = grid.rows;
        Deck& deck = result_.deck;
        std::int64_t cells = c * r;
        auto d = static_cast<std::int64_t>(dock_.size());
        // A previewed layout may hold more dock keys than cells: no room for page keys then.
        std::int64_t slots = std::max<std::int64_t>(0, page_->back ? cells - c : cells - d);
        deck.keys = fill(c, r, slots);
        deck.overflow = overflow(slots);

        // A square grid needs no turned form, and one that the file's own check objects to is left
        // out. Turning changes the row that Back reserves: 5 by 3 has 10 slots, but 3 by 5 has 4 *
        // 3 = 12. Twelve page keys therefore overflow one way and fit the other, so the overflow
        // is worked out for each.
        if (c != r && !file_.layoutProblem(DeckLayout::grid(r, c))) {
            std::int64_t turnedSlots =
                std::max<std::int64_t>(0, page_->back ? (c - 1) * r : cells - d);
            deck.turnedKeys = fill(r, c, turnedSlots);
            deck.turnedOverflow = overflow(turnedSlots);
        }
        // The full list is added as soon as either orientation hides something.
        if (deck.overflow || deck.turnedOverflow) {
            deck.expandedKeys = allKeys();
        }
    }

    // The order of the tests matters: Back's cell lies before the dock, so it would become an
    // empty key if that test came first. Fewer page keys than slots leave empty keys between them
    // and Back.
    std::vector<std::optional<Key>> fill(std::int64_t columns, std::int64_t rows,
                                         std::int64_t slots) {
        std::int64_t cells = columns * rows;
        auto n = static_cast<std::int64_t>(pageKeys_.size());
        auto d = static_cast<std::int64_t>(dock_.size());
        std::vector<std::optional<Key>> keys;
        keys.reserve(static_cast<std::size_t>(cells));
        for (std::int64_t k = 0; k < cells; ++k) {
            if (k < slots && k < n) {
                keys.emplace_back(pageKeys_[static_cast<std::size_t>(k)]);
            } else if (k == slots && back_) {
                keys.emplace_back(*back_);
            } else if (k < cells - d) {
                keys.emplace_back(emptyKey(columns, rows, k));
            } else {
                // The dock is aligned to the last cell. With 2 cells, 3 dock keys and no Back, the
                // cells show the second and third.
                keys.emplace_back(dock_[static_cast<std::size_t>(k - (cells - d))]);
            }
        }
        return keys;
    }

    // The spec and its staleness are worked out at the first empty cell and reused, also for the
    // turned grid. A page without an `empty` key gets a blank one, which still has an id and a
    // binding.
    Key emptyKey(std::int64_t columns, std::int64_t rows, std::int64_t cell) {
        if (!emptySpec_) {
            emptySpec_ = page_->empty ? page_->empty->resolved(file_.readyMade) : KeySpec{};
            emptyStale_ = keyReadsStale(*emptySpec_, std::nullopt, request_.stale,
                                        request_.workspacesPlugin, elsewhereTools_);
        }
        // The larger side is written first, so cell 11 ends in "@5x3/11" in both orientations and
        // the two share one binding and mark. Another tool or grid size gives new ids.
        std::string id = "pages." + pageName_ + ".empty/" + request_.workspacesPlugin.value_or("") +
                         "@" + std::to_string(std::max(columns, rows)) + "x" +
                         std::to_string(std::min(columns, rows)) + "/" + std::to_string(cell);
        BuiltKey built =
            buildKey(file_, *emptySpec_, std::move(id), scope_, std::nullopt, emptyStale_);
        return applyMark(std::move(built.key), built.binding, result_.bindings, request_.marks);
    }

    // With 12 page keys and 10 slots, 2 are hidden, and attention is looked for in entries 10 and
    // 11 alone. The early return also keeps begin() + slots within the vector.
    std::optional<Deck::Overflow> overflow(std::int64_t slots) const {
        auto n = static_cast<std::int64_t>(pageKeys_.size());
        if (n <= slots) {
            return std::nullopt;
        }
        bool needsAttention = std::any_of(attention_.begin() + slots, attention_.end(),
                                          [](bool flag) { return flag; });
        return Deck::Overflow{pageName_, n - slots, needsAttention};
    }

    // Both are references, so the file and the request must outlive the builder; render() uses it
    // up within one expression.
    const DeckFile& file_;
    const PageRenderer::Request& request_;
    Expression::Scope scope_;
    Page emptyPage_;
    // Points into file_.pages or at emptyPage_; the constructor sets it in every branch.
    const Page* page_ = nullptr;
    std::string pageName_;
    std::set<std::string> elsewhereTools_;
    std::vector<Key> pageKeys_;
    std::vector<bool> attention_;
    std::optional<Key> back_;
    std::vector<Key> dock_;
    std::optional<KeySpec> emptySpec_;
    bool emptyStale_ = false;
    PageRenderer::Result result_;
};

} // namespace

PageRenderer::Result PageRenderer::render(const DeckFile& file, const Request& request) {
    return PageBuilder(file, request).build();
}

std::vector<PageRenderer::Item>
PageRenderer::repeatItems(const DeckFile& file, const KeySpec& spec, const Value& root,
                          const std::optional<std::string>& workspacesPlugin) {
    std::vector<Item> items;
    if (!spec.repeatOver) {
        return items;
    }
    bool elsewhere = repeatsElsewhere(spec.repeatOver);
    // With the elsewhere list switched off such a key has no items, which also keeps them from
    // raising "NEEDS YOU", as attentionItems() comes through here.
    if (elsewhere && !file.showElsewhere) {
        return items;
    }
    Value list = spec.repeatOver->evaluate(Expression::Scope{root, std::nullopt});
    const auto* elements = list.elements();
    // A value that is not a list repeats nothing and is no error.
    if (!elements) {
        return items;
    }
    std::optional<std::string> tool = repeatSource(*spec.repeatOver, workspacesPlugin);
    for (const auto& element : *elements) {
        if (spec.filter && !spec.filter->evaluate(Expression::Scope{root, element}).isTruthy()) {
            continue;
        }
        // Elements of "elsewhere" come from several tools, so each names its own; in other lists
        // all share the one found above.
        if (elsewhere) {
            items.push_back({element, element.member("tool").text()});
        } else {
            items.push_back({element, tool});
        }
    }
    return items;
}

// With "alpha" chosen, "workspaces" gives "alpha", while "beta.workspaces" gives "beta".
std::optional<std::string>
PageRenderer::repeatSource(const Expression& repeat,
                           const std::optional<std::string>& workspacesPlugin) {
    const Expression::Path* path = pathOf(repeat);
    if (!path) {
        return std::nullopt;
    }
    const std::string& first = path->names.front();
    if (first == "workspaces") {
        return workspacesPlugin;
    }
    if (first == "elsewhere") {
        return std::nullopt;
    }
    return first;
}

std::vector<PageRenderer::Attention>
PageRenderer::attentionItems(const DeckFile& file, const std::string& page, const Value& root,
                             const std::optional<std::string>& workspacesPlugin) {
    std::vector<Attention> entries;
    auto found = file.pages.find(page);
    if (found == file.pages.end()) {
        return entries;
    }
    for (const auto& written : found->second.keys) {
        // Skips resolving keys that cannot matter. One with `use` has to be resolved first,
        // because the ready-made key may bring the repeat with it; hence the second check after
        // resolving.
        if (!repeatsElsewhere(written.repeatOver) && !repeatsWorkspaces(written.repeatOver) &&
            !written.use) {
            continue;
        }
        KeySpec spec = written.resolved(file.readyMade);
        if (!repeatsElsewhere(spec.repeatOver) && !repeatsWorkspaces(spec.repeatOver)) {
            continue;
        }
        for (const auto& item : repeatItems(file, spec, root, workspacesPlugin)) {
            // A missing status, or one that is not a string, counts as not blocked; the item is
            // listed all the same, since needsYou() needs it to know what is shown.
            const Value* status = item.element.find("status");
            const std::string* text = status ? status->string() : nullptr;
            entries.push_back({identityOf(item), text && *text == "blocked"});
        }
    }
    return entries;
}

// Wider than the test for Back: "error" counts as well here, and any repeated item with a status
// qualifies, not just workspaces. The result feeds the overflow's attention flag.
bool PageRenderer::bindingNeedsAttention(const KeyBinding& binding) {
    if (!binding.item) {
        return false;
    }
    const Value* status = binding.item->find("status");
    const std::string* text = status ? status->string() : nullptr;
    return text && (*text == "blocked" || *text == "error");
}

} // namespace quorvane
