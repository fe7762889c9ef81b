#pragma once

#include "Async/Stream.h"
#include "Workspaces/Reading.h"
#include "Workspaces/Workspace.h"

#include <optional>
#include <string>

namespace quorvane {

// A tool that reports already-classified workspaces.
class WorkspaceSource {
public:
    virtual ~WorkspaceSource() = default;

    virtual std::string name() const = 0;

    // A new stream of poll results, under the same rules as TerminalSource::readings.
    virtual Stream<Reading<Workspace>> readings() = 0;

    // Brings the workspace to the front. Throws an error carrying one sentence.
    virtual Awaitable<void> select(std::string workspaceId) = 0;

    virtual Awaitable<void> create(std::optional<std::string> folder) = 0;
};

} // namespace quorvane
