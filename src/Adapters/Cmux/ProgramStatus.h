#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quorvane {

// The payload of a "program_status.changed" event: one chunk of a terminal's snapshot of
// program states, or the terminal's removal. Every member optional.
struct ProgramStatusPayload {
    struct Record {
        std::optional<std::string> state;
    };

    std::optional<std::string> event;
    std::optional<std::string> snapshotID;
    std::optional<std::int64_t> snapshotCount;
    std::optional<std::vector<Record>> records;

    // Throws DecodingError when a member has the wrong type.
    static ProgramStatusPayload decode(const nlohmann::json& json);
};

// The program states that cmux reported per terminal since the event subscription began,
// assembled from chunked snapshots.
struct ProgramStatus {
    struct Terminal {
        std::string workspaceID;
        std::string surfaceID;
        auto operator<=>(const Terminal&) const = default;
    };

    // A snapshot being assembled: the terminal's and its id, so that two terminals sending
    // snapshots of the same id never mix their chunks.
    struct Snapshot {
        Terminal terminal;
        std::string snapshotID;
        auto operator<=>(const Snapshot&) const = default;
    };

    // The states of each terminal's last complete snapshot.
    std::map<Terminal, std::set<std::string>> states;
    // The chunks of snapshots still incomplete.
    std::map<Snapshot, std::vector<std::vector<std::string>>> chunks;

    void reset();

    // The union of the states of each workspace's terminals; workspaces without any are absent.
    std::map<std::string, std::set<std::string>> byWorkspace() const;
};

// Applies one "program_status.changed" event of terminal (workspaceID, surfaceID): "removed"
// drops the terminal's states and unfinished chunks; any other event adds a chunk, and the
// chunk that completes a snapshot ("snapshot_count" chunks, or any chunk without a count)
// replaces the terminal's states with all of that snapshot's.
void applyProgramStatus(ProgramStatus& records, const std::string& workspaceID,
                        const std::string& surfaceID, const ProgramStatusPayload& payload);

} // namespace quorvane
