#pragma once

namespace quorvane {

// A temporary overlay of a key after an ok or alert action, or after its actions failed.
enum class Mark { ok, alert };

} // namespace quorvane
