// Every screen under screens/<agent id>/ is named "<expected state>-<anything>.txt" and must
// be read as that state, by a rule of that state, with the shipped rules of that agent.
#include "AgentStatus/AgentIdentity.h"
#include "AgentStatus/AgentRuleError.h"
#include "AgentStatus/AgentRules.h"
#include "AgentStatus/AgentStatusTracker.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct ScreenFixture {
    std::string agent;
    std::string expected;
    fs::path file;
};

std::vector<ScreenFixture> screenFixtures() {
    std::vector<ScreenFixture> out;
    fs::path root = fs::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens";
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) {
            continue;
        }
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (file.path().extension() != ".txt") {
                continue;
            }
            std::string stem = file.path().stem().string();
            out.push_back(
                {folder.path().filename().string(), stem.substr(0, stem.find('-')), file.path()});
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    return out;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(ShippedRules, EachFixtureScreenReadsAsTheStateItsNameGives) {
    auto fixtures = screenFixtures();
    ASSERT_FALSE(fixtures.empty());
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.file.string());
        auto expected = agentStateFromText(fixture.expected);
        ASSERT_TRUE(expected && *expected != AgentState::unknown)
            << "fixture names no state: " << fixture.expected;
        auto rules = AgentRules::bundled().ruleSet(fixture.agent);
        ASSERT_TRUE(rules) << "no shipped rules for " << fixture.agent;

        std::string screen = readFile(fixture.file);
        AgentDetection detection = rules->detect(screen, "", "");
        EXPECT_EQ(agentStateText(detection.state), fixture.expected)
            << "won by rule " << detection.ruleID.value_or("(none)");
        EXPECT_TRUE(detection.ruleID.has_value()) << "no rule matched";

        // Through the tracker the reading rests on positive evidence.
        AgentStatusTracker tracker;
        auto ids = tracker.terminalsToRead({{"%1", fixture.agent, "", "a"}});
        ASSERT_EQ(ids, std::vector<std::string>{"%1"});
        tracker.read("%1", screen);
        auto readings = tracker.readings();
        ASSERT_EQ(readings.count("%1"), 1u);
        EXPECT_TRUE(readings.at("%1").positive);
    }
}

TEST(ShippedRules, LoadAndClaimDistinctIds) {
    std::map<std::string, std::string> owners;
    for (const EmbeddedFile& file : agentRuleFiles()) {
        SCOPED_TRACE(std::string(file.name));
        try {
            AgentRuleSet set(file.content);
            std::vector<std::string> keys = set.aliases();
            keys.push_back(set.agentID());
            for (const auto& key : keys) {
                auto [at, added] = owners.emplace(key, file.name);
                EXPECT_TRUE(added) << key << " is claimed by " << at->second << " too";
            }
        } catch (const AgentRuleError& error) {
            ADD_FAILURE() << error.description();
        }
    }
}

TEST(ShippedRules, EveryNamedAgentHasRulesForEachState) {
    for (std::string agent : {"claude", "codex", "gemini", "copilot", "cursor", "agy", "opencode",
                              "kimi", "qwen", "qodercli"}) {
        SCOPED_TRACE(agent);
        auto rules = AgentRules::bundled().ruleSet(agent);
        ASSERT_TRUE(rules);
        for (AgentState state : {AgentState::idle, AgentState::working, AgentState::blocked}) {
            bool found = std::any_of(rules->rules().begin(), rules->rules().end(),
                                     [&](const CompiledRule& rule) { return rule.state == state; });
            EXPECT_TRUE(found) << "no rule for " << agentStateText(state);
        }
    }
}

} // namespace
} // namespace quorvane
