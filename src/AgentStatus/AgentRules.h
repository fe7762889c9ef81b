#pragma once

#include "AgentStatus/AgentRuleSet.h"
#include "Platform/EmbeddedFile.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The shipped rule manifests (src/AgentStatus/Rules/*.toml), compiled into the program.
const std::vector<EmbeddedFile>& agentRuleFiles();

// A table of rule sets keyed by agent id: each manifest's id and each of its aliases.
class AgentRules {
public:
    using Table = std::map<std::string, std::shared_ptr<const AgentRuleSet>, std::less<>>;

    // Makes a rule set of every file in order; a later file or alias replaces an earlier
    // entry under the same key. A file that does not load is left out and logged.
    explicit AgentRules(const std::vector<EmbeddedFile>& files);

    // The table of the shipped manifests, made once on first use.
    static const AgentRules& bundled();

    // The rule set stored under exactly `agentID`, or null.
    std::shared_ptr<const AgentRuleSet> ruleSet(std::string_view agentID) const;

    const Table& table() const { return table_; }

private:
    Table table_;
};

} // namespace quorvane
