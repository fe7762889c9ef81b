#pragma once

#include "Workspaces/ToolError.h"

namespace quorvane {

// The error of herdr's client.
class HerdrError : public ToolError {
public:
    using ToolError::ToolError;
};

} // namespace quorvane
