/*
 * Assembles the program states of terminals from chunked snapshots. Decoded payloads go through
 * applyProgramStatus, which gathers chunks under terminal and snapshot id and publishes their
 * union once the snapshot is complete. byWorkspace then merges the published states per workspace,
 * so unfinished snapshots never show in it.
 */
#include "Adapters/Cmux/ProgramStatus.h"

#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

ProgramStatusPayload ProgramStatusPayload::decode(const nlohmann::json& json) {
    decoding::expectObject(json, "The value of \"payload\"");
    ProgramStatusPayload payload;
    payload.event = decoding::optionalString(json, "event");
    payload.snapshotID = decoding::optionalString(json, "snapshot_id");
    payload.snapshotCount = decoding::optionalInteger(json, "snapshot_count");
    const auto* records = decoding::member(json, "records");
    if (records != nullptr && !records->is_null()) {
        if (!records->is_array()) {
            throw DecodingError(DecodingError::Kind::typeMismatch,
                                "The value of \"records\" should be a list.");
        }
        // Tells an empty list, which is present with no records, from an absent or null one.
        payload.records.emplace();
        for (const auto& record : *records) {
            decoding::expectObject(record, "A record");
            payload.records->push_back({decoding::optionalString(record, "state")});
        }
    }
    return payload;
}

void ProgramStatus::reset() {
    states.clear();
    chunks.clear();
}

std::map<std::string, std::set<std::string>> ProgramStatus::byWorkspace() const {
    std::map<std::string, std::set<std::string>> result;
    for (const auto& [terminal, texts] : states) {
        // Terminals of one workspace reporting {a} and {a, b} give {a, b}.
        result[terminal.workspaceID].insert(texts.begin(), texts.end());
    }
    return result;
}

void applyProgramStatus(ProgramStatus& records, const std::string& workspaceID,
                        const std::string& surfaceID, const ProgramStatusPayload& payload) {
    ProgramStatus::Terminal terminal{workspaceID, surfaceID};
    if (payload.event == "removed") {
        records.states.erase(terminal);
        // A late chunk would otherwise complete a snapshot begun before the removal, so the
        // terminal's chunks go whatever their snapshot id.
        std::erase_if(records.chunks,
                      [&](const auto& entry) { return entry.first.terminal == terminal; });
        return;
    }
    ProgramStatus::Snapshot key{terminal, payload.snapshotID.value_or("")};
    std::vector<std::string> chunk;
    for (const auto& record :
         payload.records.value_or(std::vector<ProgramStatusPayload::Record>{})) {
        chunk.push_back(record.state.value_or(""));
    }
    auto& pending = records.chunks[key];
    pending.push_back(std::move(chunk));
    // With a count of 3, the first two chunks wait and the third completes the snapshot. A count
    // of 0 is met at once, since one chunk is already stored.
    bool complete = !payload.snapshotCount ||
                    static_cast<std::int64_t>(pending.size()) >= *payload.snapshotCount;
    if (!complete) {
        return;
    }
    std::set<std::string> states;
    for (const auto& part : pending) {
        states.insert(part.begin(), part.end());
    }
    // Erased only after the union is built, because pending refers to this entry.
    records.chunks.erase(key);
    // Assigned and not merged, so a state missing from the new snapshot disappears from the
    // terminal.
    records.states[terminal] = std::move(states);
}

} // namespace quorvane
