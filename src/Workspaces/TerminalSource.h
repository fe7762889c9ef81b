#pragma once

#include "Async/Stream.h"
#include "Workspaces/Reading.h"

#include <optional>
#include <string>

namespace quorvane {

// A terminal tool whose workspaces the system joins with agent sessions itself.
class TerminalSource {
public:
    virtual ~TerminalSource() = default;

    // The tool's short name.
    virtual std::string name() const = 0;

    // A new stream of poll results; polling starts when the stream is made and stops when
    // it is dropped.
    virtual Stream<ToolRead> readings() = 0;

    // Brings the workspace (and the terminal, when given) to the front and activates the
    // application that shows it. Throws an error carrying one sentence.
    virtual Awaitable<void> focus(std::string workspaceId,
                                  std::optional<std::string> terminalId) = 0;

    // Opens a new workspace in the folder (none: the tool's choice) and brings it to the front.
    virtual Awaitable<void> create(std::optional<std::string> folder) = 0;
};

} // namespace quorvane
