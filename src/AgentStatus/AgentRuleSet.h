#pragma once

#include "AgentStatus/AgentDetection.h"
#include "AgentStatus/CompiledRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One compiled rule manifest. Immutable once made; share it through
// std::shared_ptr<const AgentRuleSet>.
class AgentRuleSet {
public:
    // Parses, reads, validates and compiles a manifest's TOML text. Throws AgentRuleError.
    explicit AgentRuleSet(std::string_view toml);

    const std::string& agentID() const { return agentID_; }
    const std::vector<std::string>& aliases() const { return aliases_; }
    const std::optional<std::string>& version() const { return version_; }
    const std::vector<CompiledRule>& rules() const { return rules_; }

    // Whether any rule reports idle.
    bool hasIdleRule() const { return hasIdleRule_; }

    AgentDetection detect(std::string_view screen, std::string_view title,
                          std::string_view progress) const {
        return detectState(rules_, screen, title, progress);
    }

private:
    std::string agentID_;
    std::vector<std::string> aliases_;
    std::optional<std::string> version_;
    std::vector<CompiledRule> rules_;
    bool hasIdleRule_ = false;
};

} // namespace quorvane
