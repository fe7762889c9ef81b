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
        auto expected = agentStateTexts.parse(fixture.expected);
        ASSERT_TRUE(expected && *expected != AgentState::unknown)
            << "fixture names no state: " << fixture.expected;
        auto rules = AgentRules::bundled().ruleSet(fixture.agent);
        ASSERT_TRUE(rules) << "no shipped rules for " << fixture.agent;

        std::string screen = readFile(fixture.file);
        AgentDetection detection = rules->detect(screen, "", "");
        EXPECT_EQ(agentStateTexts.text(detection.state), fixture.expected)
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
            EXPECT_TRUE(found) << "no rule for " << agentStateTexts.text(state);
        }
    }
}

// Screens shaped to make a careless pattern backtrack for ever, or to trip the lower-casing
// and line cutting: each shipped rule set must still give a detection.
TEST(ShippedRules, HostileScreensStillGiveADetection) {
    auto repeat = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    const std::vector<std::string> screens{
        repeat("\u25A0", 60000) + "\n",
        repeat("\u25A0", 60000) + " esc\n",
        repeat(" ", 60000) + "\u2800\n",
        "\u2800 " + repeat("x", 60000) + "\n",
        "\u273B x\u2026 " + repeat("(1s \u00B7 ", 20000) + "\n" + repeat("\u2502 ", 60000) + "\n",
        repeat("\xff\xfe\xc3", 1000) + "\u0130\xe2\x94\n\u203A\xe2\x80\n",
        repeat("\r\n", 1000) + repeat("\u2500", 5000) +
            std::string("\n\0\x1b[31m\u2500\u2500\n", 14),
        repeat("e\u0301", 50000) + "\n",
    };
    for (const EmbeddedFile& file : agentRuleFiles()) {
        SCOPED_TRACE(std::string(file.name));
        AgentRuleSet set(file.content);
        for (const std::string& screen : screens) {
            AgentDetection detection = set.detect(screen, screen.substr(0, 40), "");
            EXPECT_FALSE(detection.keepsPreviousState && detection.state != AgentState::unknown);
        }
    }
}

} // namespace
} // namespace quorvane
