#pragma once

#include "HookLine/HookValue.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quorvane {

// How one value of a hook's input is read: a HookValue that fits, or nothing (never a failure).
struct Field {
    static constexpr std::size_t maxCharacters = 2000;
    static constexpr std::size_t maxItems = 50;

    std::optional<HookValue> value;

    // Nothing for null, an object, a list holding anything but texts, a number that is not
    // finite, a text of more than 2000 characters, or a list of more than 50 items or with an
    // item of more than 2000 characters. Characters are grapheme clusters.
    static Field read(const nlohmann::json& json);

    // The value without the length bounds (how a received line's event is read), or none.
    static std::optional<HookValue> readUnbounded(const nlohmann::json& json);
};

} // namespace quorvane
