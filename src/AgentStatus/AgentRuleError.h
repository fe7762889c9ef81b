#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Why a rule manifest could not be made into a rule set: one plain sentence.
class AgentRuleError : public std::runtime_error {
public:
    explicit AgentRuleError(const std::string& description) : std::runtime_error(description) {}

    std::string description() const { return what(); }

    friend bool operator==(const AgentRuleError& a, const AgentRuleError& b) {
        return std::string_view(a.what()) == std::string_view(b.what());
    }
};

} // namespace quorvane
