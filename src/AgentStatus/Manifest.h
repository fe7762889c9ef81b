#pragma once

#include "AgentStatus/AgentState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// A gate as read from a manifest.
struct ManifestGate {
    std::vector<ManifestGate> all;
    std::vector<ManifestGate> any;
    std::vector<ManifestGate> not_;
    std::vector<std::string> contains;
    std::vector<std::string> regex;
    std::vector<std::string> lineRegex;
};

// A rule as read from a manifest; its own table is its top gate.
struct ManifestRule {
    std::string id;
    std::optional<AgentState> state;
    std::int64_t priority = 0;
    std::string region = "whole_recent";
    bool visibleEvidence = false;
    bool skipStateUpdate = false;
    ManifestGate gate;
};

// A rule manifest as read, before validation.
struct Manifest {
    std::string id;
    std::optional<std::string> version;
    std::optional<std::int64_t> minEngineVersion;
    std::vector<std::string> aliases;
    std::vector<ManifestRule> rules;
};

// The manifest engine version implemented here.
inline constexpr std::int64_t engineVersion = 3;

} // namespace quorvane
