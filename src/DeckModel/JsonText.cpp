#include "DeckModel/JsonText.h"

#include <nlohmann/json.hpp>

namespace quorvane {

std::string compactJsonText(const nlohmann::ordered_json& value) {
    auto text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Outside strings compact JSON has no "/", and inside them the writer leaves it bare
    // (a backslash before it is written "\\"), so every "/" is a bare one inside a string.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace quorvane
