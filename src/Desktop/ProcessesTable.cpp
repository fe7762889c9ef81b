#include "Desktop/Processes.h"
#include "Platform/ProcessStatus.h"

namespace quorvane {

namespace {

// One key per device, however its number was encoded.
std::int32_t deviceKey(std::int32_t device) {
    return deviceNumber(deviceMajor(device), deviceMinor(device));
}

} // namespace

Processes::Table Processes::Table::read() {
    Table table;
    for (std::int32_t pid : allProcessIds()) {
        auto status = ProcessStatus::read(pid);
        if (status && status->terminal != 0) {
            table.byTerminal_[deviceKey(status->terminal)].push_back(
                {pid, status->group, status->foregroundGroup});
        }
    }
    return table;
}

std::vector<std::int32_t> Processes::Table::ttyPIDs(std::int32_t device) const {
    std::vector<std::int32_t> pids;
    auto found = device == 0 ? byTerminal_.end() : byTerminal_.find(deviceKey(device));
    if (found != byTerminal_.end()) {
        for (const auto& member : found->second) {
            pids.push_back(member.pid);
        }
    }
    return pids;
}

std::vector<std::vector<std::string>>
Processes::Table::foregroundArguments(std::int32_t device) const {
    std::vector<std::vector<std::string>> lists;
    auto found = device == 0 ? byTerminal_.end() : byTerminal_.find(deviceKey(device));
    if (found == byTerminal_.end()) {
        return lists;
    }
    for (const auto& member : found->second) {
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
