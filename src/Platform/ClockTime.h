#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ratio>
#include <type_traits>

namespace quorvane {

// The system clock's time `sinceEpoch` after 1970, or none when the clock cannot hold it (about
// 292 years either side of 1970), so that a date read from outside never converts out of range.
template <class Rep, class Period>
std::optional<std::chrono::system_clock::time_point>
clockTime(std::chrono::duration<Rep, Period> sinceEpoch) {
    using Ticks = std::chrono::system_clock::duration;
    static_assert(std::is_same_v<Ticks::rep, std::int64_t>);
    if constexpr (std::is_floating_point_v<Rep>) {
        if (!(std::abs(std::chrono::duration<Rep, Ticks::period>(sinceEpoch).count()) < 0x1p63)) {
            return std::nullopt;
        }
    } else {
        static_assert(std::ratio_greater_equal_v<Period, Ticks::period>);
        constexpr auto most = std::chrono::duration_cast<decltype(sinceEpoch)>(Ticks::max());
        if (sinceEpoch > most || sinceEpoch < -most) {
            return std::nullopt;
        }
    }
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<Ticks>(sinceEpoch));
}

} // namespace quorvane
