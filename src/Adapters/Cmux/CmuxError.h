#pragma once

#include "Workspaces/ToolError.h"

namespace quorvane {

// The error of everything that talks to cmux (its client, its event stream, the adapter).
class CmuxError : public ToolError {
public:
    using ToolError::ToolError;
};

} // namespace quorvane
