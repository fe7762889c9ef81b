#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvane {

// The texts of an enum's cases, one table read both ways. Make one with `enumTable`:
//   inline constexpr auto haptics = enumTable<Haptics>({{Haptics::off, "off"}, ...});
// and list every case, each once, in the order of the enum.
template <class Enum, std::size_t N> class EnumTable {
public:
    using Case = std::pair<Enum, std::string_view>;

    constexpr explicit EnumTable(const Case (&cases)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            cases_[i] = cases[i];
        }
    }

    // The text of `value`.
    constexpr std::string_view text(Enum value) const {
        for (const auto& [each, text] : cases_) {
            if (each == value) {
                return text;
            }
        }
        return {};
    }

    // The case whose text is exactly `text` (case-sensitive), or none.
    constexpr std::optional<Enum> parse(std::string_view text) const {
        for (const auto& [each, caseText] : cases_) {
            if (caseText == text) {
                return each;
            }
        }
        return std::nullopt;
    }

    // Every case, in the table's order.
    constexpr std::array<Enum, N> values() const {
        std::array<Enum, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            out[i] = cases_[i].first;
        }
        return out;
    }

    static constexpr std::size_t size() { return N; }

    // Whether the table lists the cases 0, 1, ... N-1 in order with distinct texts: with N
    // the number of cases, every case has exactly one text. Check it with a static_assert.
    constexpr bool listsEveryCaseInOrder() const {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<std::size_t>(cases_[i].first) != i) {
                return false;
            }
            for (std::size_t k = 0; k < i; ++k) {
                if (cases_[k].second == cases_[i].second) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    std::array<Case, N> cases_{};
};

template <class Enum, std::size_t N>
constexpr EnumTable<Enum, N> enumTable(const std::pair<Enum, std::string_view> (&cases)[N]) {
    return EnumTable<Enum, N>(cases);
}

} // namespace quorvane
