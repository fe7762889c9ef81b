// libFuzzer target for the JSON5 reader and the deck text editor, built with clang when
// QUORVANE_FUZZ is on:
//   cmake -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON
//   cmake --build build/fuzz --target json5_fuzz
//   build/fuzz/fuzz/json5_fuzz -max_len=512 tests/Json5/json5/valid
//
// Besides not crashing, whatever the reader accepts as an object the editor must edit, and
// the edited text must read back with the new setting and every other member unchanged; a
// deck that loads must still read as JSON5 once the elsewhere key is added.

#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/DeckFileError.h"
#include "DeckEngine/Language/DeckFileText.h"
#include "Json5/Json5Reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvane;

namespace {

// Structural equality in which NaN equals NaN.
bool sameValue(const Json5Value& a, const Json5Value& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    if (const auto* x = a.ifNumber()) {
        return *x == *b.ifNumber() || (*x != *x && *b.ifNumber() != *b.ifNumber());
    }
    if (const auto* x = a.ifArray()) {
        const auto& y = *b.ifArray();
        if (x->size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!sameValue((*x)[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    if (const auto* x = a.ifObject()) {
        const auto& y = *b.ifObject();
        if (x->size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            if ((*x)[i].key != y[i].key || !sameValue((*x)[i].value, y[i].value)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// A deck whose text loads gets the elsewhere key in a place the reader still accepts.
void checkShowingElsewhere(std::string_view text) {
    static const ReadyMadeKeys keys = [] {
        ReadyMadeKeys made;
        made.keys["workspace"] = ReadyMadeKey{KeySpec{}, "workspace.json5"};
        return made;
    }();
    try {
        DeckFile::parse(text, keys);
    } catch (const DeckFileError&) {
        return;
    }
    try {
        parseJson5(DeckFileText::showingElsewhere(true, text, keys));
    } catch (const std::exception&) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Json5Value original;
    try {
        original = parseJson5(text);
    } catch (const Json5Error&) {
        try {
            DeckFileText::setting(DeckHaptics::off, text);
        } catch (const DeckFileError&) {
        }
        return 0;
    }
    const Json5Object* members = original.ifObject();
    if (members == nullptr || members->empty()) {
        return 0;
    }
    std::string edited;
    try {
        edited = DeckFileText::setting(DeckHaptics::off, text);
    } catch (const DeckFileError&) {
        std::abort(); // the editor refused a text the reader accepts
    }
    Json5Value result;
    try {
        result = parseJson5(edited);
    } catch (const Json5Error&) {
        std::abort(); // the edit broke the text
    }
    const Json5Member* haptics = result.member("haptics");
    if (haptics == nullptr || haptics->value.ifString() == nullptr ||
        *haptics->value.ifString() != "off") {
        std::abort();
    }
    for (const auto& member : *members) {
        const Json5Member* kept = result.member(member.key);
        if (member.key != "haptics" && (kept == nullptr || !sameValue(kept->value, member.value))) {
            std::abort();
        }
    }
    checkShowingElsewhere(text);
    return 0;
}
