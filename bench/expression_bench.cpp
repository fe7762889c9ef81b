// Parses one condition of 20 comparisons over a tree of 1,000 objects, evaluates it 10,000
// times, and times the same lookups and comparisons written by hand over the same values.
// The last line is "ratio=<evaluator time / hand-written time>".
#include "DeckEngine/Language/Expression.h"
#include "Timing.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

constexpr int elements = 1000;
constexpr int comparisons = 20;
constexpr int evaluations = 10000;

// Builds data.items.item0 to item999. Item i holds the number i and the name "name-i", and its
// `tags` have three elements whatever i is; the conditions rely on these values to hold.
Value makeTree() {
    Value::Object items;
    for (int i = 0; i < elements; ++i) {
        Value::Array tags{"a", "b", Value(i % 7)};
        items.emplace("item" + std::to_string(i),
                      Value::Object{{"value", i},
                                    {"name", "name-" + std::to_string(i)},
                                    {"flag", i % 2 == 0},
                                    {"tags", std::move(tags)}});
    }
    return Value(Value::Object{{"data", Value::Object{{"items", std::move(items)}}}});
}

// makeSteps casts k % 4 to this type, so the number of values and that modulus must change
// together.
enum class Check { numberEqual, textEqual, greater, tagCount };

// One comparison. `item` is the ready-made key, so byHand builds no string while it is timed, and
// `index` is the number from which the expected value follows.
struct Step {
    Check check;
    std::string item;
    int index;
};

std::vector<Step> makeSteps() {
    std::vector<Step> steps;
    for (int k = 0; k < comparisons; ++k) {
        // Spreads the comparisons over the tree without repeating an item: k = 0 gives 11, k = 1
        // gives 64, and k = 19 gives 1018 % 1000 = 18.
        int index = (k * 53 + 11) % elements;
        steps.push_back({static_cast<Check>(k % 4), "item" + std::to_string(index), index});
    }
    return steps;
}

// Every comparison holds, so the whole && chain is evaluated each time.
std::string conditionText(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& step : steps) {
        if (!text.empty()) {
            text += " && ";
        }
        std::string base = "data.items." + step.item;
        switch (step.check) {
        case Check::numberEqual:
            text += base + ".value == " + std::to_string(step.index);
            break;
        case Check::textEqual:
            text += base + ".name == 'name-" + std::to_string(step.index) + "'";
            break;
        case Check::greater:
            // One less than the item's value, so the comparison holds: step 2 becomes
            // "data.items.item117.value > 116".
            text += base + ".value > " + std::to_string(step.index - 1);
            break;
        case Check::tagCount:
            text += base + ".tags.count >= 3";
            break;
        }
    }
    return text;
}

// Does the condition's work directly on the tree and stops at the first comparison that fails.
// `names` runs parallel to `steps` and needs an entry for each of them, though only textEqual
// reads it.
bool byHand(const Value& root, const std::vector<Step>& steps, const std::vector<Value>& names) {
    // `data` and `items` are looked up once per call here, while the condition's text spells out
    // the full path in every comparison.
    const Value* items = root.find("data");
    items = items ? items->find("items") : nullptr;
    if (!items) {
        return false;
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& step = steps[k];
        const Value* item = items->find(step.item);
        if (!item) {
            return false;
        }
        bool holds = false;
        switch (step.check) {
        case Check::numberEqual: {
            const Value* v = item->find("value");
            // An empty number() compares unequal to any double, so this needs no separate test,
            // unlike the dereference in the `greater` case.
            holds = v && v->number() == static_cast<double>(step.index);
            break;
        }
        case Check::textEqual: {
            const Value* v = item->find("name");
            // Compares with a Value made before the timing, so no text is built here.
            holds = v && *v == names[k];
            break;
        }
        case Check::greater: {
            const Value* v = item->find("value");
            holds = v && v->number() && *v->number() > step.index - 1;
            break;
        }
        case Check::tagCount: {
            const Value* v = item->find("tags");
            holds = v && v->array() && v->array()->size() >= 3;
            break;
        }
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

using quorvane::bench::seconds;

} // namespace

int main() {
    Value root = makeTree();
    std::vector<Step> steps = makeSteps();
    std::vector<Value> names;
    for (const Step& step : steps) {
        names.emplace_back("name-" + std::to_string(step.index));
    }
    // Parsed once, outside the timed loops: the ratio covers evaluation only.
    Expression condition = Expression::parse(conditionText(steps));
    Expression::Scope scope{root, std::nullopt};

    // Both ways must hold before timing starts, since a false comparison would end the chain early
    // and leave less work to measure.
    if (!condition.evaluate(scope).isTruthy() || !byHand(root, steps, names)) {
        std::fprintf(stderr, "the condition does not hold\n");
        return 1;
    }

    double best = 1e9;
    double bestHand = 1e9;
    // Counting the results and printing them keeps the timed work in use. With every evaluation
    // true the total is 5 rounds * 2 ways * 10,000 = 100,000.
    int holds = 0;
    for (int round = 0; round < 5; ++round) {
        // The fastest of five rounds is kept, as interruptions can only lengthen a round.
        best = std::min(best, seconds([&] {
                            for (int i = 0; i < evaluations; ++i) {
                                holds += condition.evaluate(scope).isTruthy();
                            }
                        }));
        bestHand = std::min(bestHand, seconds([&] {
                                for (int i = 0; i < evaluations; ++i) {
                                    holds += byHand(root, steps, names);
                                }
                            }));
    }
    std::printf("evaluator: %.3f ms for %d evaluations (%.2f us each)\n", best * 1e3, evaluations,
                best * 1e6 / evaluations);
    std::printf("by hand:   %.3f ms (%.2f us each)\n", bestHand * 1e3,
                bestHand * 1e6 / evaluations);
    std::printf("held %d times\n", holds);
    std::printf("ratio=%.2f\n", best / bestHand);
    return 0;
}
