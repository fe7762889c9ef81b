/*
 * Compiles each embedded manifest into a rule set and files it under its id and aliases, so a
 * lookup by either is one exact map search.
 */
#include "AgentStatus/AgentRules.h"

#include "Platform/Log.h"

namespace quorvane {

AgentRules::AgentRules(const std::vector<EmbeddedFile>& files) {
    for (const EmbeddedFile& file : files) {
        std::shared_ptr<const AgentRuleSet> set;
        try {
            set = std::make_shared<const AgentRuleSet>(file.content);
        } catch (const std::exception& error) {
            Log("agents").error("Can't load the agent rules %{public}s: %{public}s",
                                std::string(file.name), std::string(error.what()));
            continue;
        }
        // The keys share one set. If a later file takes over one key, the set stays reachable
        // under the remaining ones.
        table_.insert_or_assign(set->agentID(), set);
        for (const std::string& alias : set->aliases()) {
            table_.insert_or_assign(alias, set);
        }
    }
}

const AgentRules& AgentRules::bundled() {
    static const AgentRules rules(agentRuleFiles());
    return rules;
}

std::shared_ptr<const AgentRuleSet> AgentRules::ruleSet(std::string_view agentID) const {
    auto found = table_.find(agentID);
    return found == table_.end() ? nullptr : found->second;
}

} // namespace quorvane
