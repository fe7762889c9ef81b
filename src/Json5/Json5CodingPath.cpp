#include "Json5/Json5CodingPath.h"

namespace quorvane {

std::string locationText(const Json5CodingPath& path) {
    std::string text;
    for (const auto& step : path) {
        if (const auto* name = std::get_if<std::string>(&step)) {
            if (!text.empty()) {
                text += '.';
            }
            text += *name;
        } else {
            text += '[';
            text += std::to_string(std::get<std::size_t>(step));
            text += ']';
        }
    }
    return text;
}

} // namespace quorvane
