#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

// Mixes the hash of `value` into `seed`, so that fields hashed in order give one hash.
template <class T> void hashCombine(std::size_t& seed, const T& value);
// An optional mixes in whether it holds a value, then the value.
template <class T> void hashCombine(std::size_t& seed, const std::optional<T>& value);
// A list mixes in its length, then each element.
template <class T> void hashCombine(std::size_t& seed, const std::vector<T>& values);

template <class T> void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T> void hashCombine(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value());
    if (value) {
        hashCombine(seed, *value);
    }
}

template <class T> void hashCombine(std::size_t& seed, const std::vector<T>& values) {
    hashCombine(seed, values.size());
    for (const auto& value : values) {
        hashCombine(seed, value);
    }
}

// One hash of the fields in the order given.
template <class... T> std::size_t hashFields(const T&... fields) {
    std::size_t seed = 0;
    (hashCombine(seed, fields), ...);
    return seed;
}

} // namespace quorvane
