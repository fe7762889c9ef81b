#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// One step from a document's root towards a value: an object or map key, or a list position
// counted from 0.
using Json5CodingStep = std::variant<std::string, std::size_t>;
using Json5CodingPath = std::vector<Json5CodingStep>;

// The location text of a path: names joined by ".", positions as "[n]" with no dot before
// them, so root / "pages" / "home" / 2 / "style" / 0 reads "pages.home[2].style[0]". A name
// holding a dot is written unchanged. The empty path gives the empty text.
std::string locationText(const Json5CodingPath& path);

} // namespace quorvane
