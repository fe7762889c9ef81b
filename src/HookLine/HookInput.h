#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// The top level of a hook's input, read member by member, so that a value which does not
// read costs only its own key, never the whole event.
struct HookInput {
    using Member = std::pair<std::string, nlohmann::json>;

    // The members of the JSON object in `text`, in order, whose key `kept` accepts; none when
    // the text is not one JSON object. A kept value is a text, a number, a flag or a list
    // whose texts are read and whose other items are null; an object, and a value that does
    // not read on its own (a number beyond a double's range, a text with an unknown escape or
    // a control character), is null. Invalid UTF-8 and lone surrogate escapes read as U+FFFD.
    // The values of other keys are only stepped over.
    static std::optional<std::vector<Member>>
    members(std::string_view text, const std::function<bool(std::string_view key)>& kept);
};

} // namespace quorvane
