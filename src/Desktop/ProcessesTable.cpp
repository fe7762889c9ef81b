#include "Desktop/Processes.h"
#include "Platform/ProcessStatus.h"

#include <utility>

namespace quorvane {

namespace {

// One key per device, however its number was encoded; 0 for none.
std::int32_t deviceKey(std::int32_t device) {
    return device == 0 ? 0 : deviceNumber(deviceMajor(device), deviceMinor(device));
}

} // namespace

Processes::Table Processes::Table::read() {
    Table table;
    table.update();
    return table;
}

void Processes::Table::update() {
    ++updates_;
    expired_ = false;
    std::map<std::int32_t, Record> records;
    for (auto [pid, folder] : processFolders()) {
        auto known = records_.find(pid);
        bool seen = known != records_.end() && known->second.folder == folder;
        // A process read only once may have been read between its fork and its taking a
        // terminal of its own (a new session), so it is read once more.
        if (seen && known->second.confirmed) {
            records.emplace(pid, known->second);
            continue;
        }
        if (auto status = ProcessStatus::read(pid)) {
            records.emplace(pid, Record{.folder = folder,
                                        .terminal = deviceKey(status->terminal),
                                        .group = status->group,
                                        .foregroundGroup = status->foregroundGroup,
                                        .readIn = updates_,
                                        .confirmed = seen});
        }
    }
    records_ = std::move(records);
}

std::vector<Processes::Table::Member> Processes::Table::members(std::int32_t device) {
    if (expired_) {
        update();
    }
    std::vector<Member> found;
    std::int32_t key = deviceKey(device);
    if (key == 0) {
        return found;
    }
    // A known process keeps its terminal unless it leaves it (a process takes a terminal
    // only when it starts a session, as a new process), but its group and the terminal's
    // foreground group move: the terminal's processes are read again, once in each update.
    for (auto at = records_.begin(); at != records_.end();) {
        auto& [pid, record] = *at;
        if (record.terminal == key && record.readIn != updates_) {
            auto status = ProcessStatus::read(pid);
            if (!status) {
                at = records_.erase(at);
                continue;
            }
            record.terminal = deviceKey(status->terminal);
            record.group = status->group;
            record.foregroundGroup = status->foregroundGroup;
            record.readIn = updates_;
        }
        if (record.terminal == key) {
            found.push_back({pid, record.group, record.foregroundGroup});
        }
        ++at;
    }
    return found;
}

std::vector<std::int32_t> Processes::Table::ttyPIDs(std::int32_t device) {
    std::vector<std::int32_t> pids;
    for (const auto& member : members(device)) {
        pids.push_back(member.pid);
    }
    return pids;
}

std::vector<std::vector<std::string>> Processes::Table::foregroundArguments(std::int32_t device) {
    std::vector<std::vector<std::string>> lists;
    for (const auto& member : members(device)) {
        if (member.foregroundGroup <= 0 || member.group != member.foregroundGroup) {
            continue;
        }
        if (auto list = Processes::arguments(member.pid)) {
            lists.push_back(std::move(*list));
        }
    }
    return lists;
}

} // namespace quorvane
