#pragma once

// A deck controller on a private loop, with a deck folder under a temporary HOME, a perform
// that records its calls, and helpers to press keys and let the tasks run.
#include "DeckEngine/Controller/DeckController.h"
#include "Process/Command.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane::testing {

class ControllerFixture : public ::testing::Test {
protected:
    using Clock = DeckController::Clock;

    void make(const std::string& deck) {
        std::filesystem::create_directories(folder);
        controller =
            std::make_unique<DeckController>(io.get_executor(), DeckFile::decode(deck), folder);
        controller->onChange = [this] { ++changes; };
        controller->perform = [this](std::string plugin, std::string action,
                                     Value argument) -> Awaitable<void> {
            std::string call = plugin + "." + action + "(" + argument.jsonText() + ")";
            performed.push_back(call);
            if (failing.contains(plugin + "." + action)) {
                throw Command::Failure(action + " went wrong");
            }
            co_return;
        };
    }

    // Runs every task until none is left.
    void drain() {
        io.run();
        io.restart();
    }

    // The phone's deck now, and the id of its key whose id (without the generation) is `key`.
    Deck deckOf(const std::string& phone = "phone") {
        return controller->deck(phone, Clock::now());
    }
    static std::optional<Key> keyOf(const Deck& deck, const std::string& proper) {
        for (const auto& key : deck.keys) {
            if (key && key->id.substr(key->id.find('/') + 1) == proper) {
                return key;
            }
        }
        return std::nullopt;
    }

    // Builds the phone's deck, then presses the key for `held` and waits for its actions.
    void press(const std::string& proper, std::chrono::milliseconds held = {},
               const std::string& phone = "phone") {
        Deck deck = deckOf(phone);
        auto key = keyOf(deck, proper);
        ASSERT_TRUE(key) << proper;
        Clock::time_point at = Clock::now();
        controller->keyDown({.key = key->id, .phone = phone}, at);
        controller->keyUp({.key = key->id, .phone = phone}, at + held);
        drain();
    }

    std::string deckLog() const { return fileText(folder / "deck.log"); }

    TempHome home;
    asio::io_context io;
    std::filesystem::path folder = home.path() / ".config" / "quorvane";
    std::unique_ptr<DeckController> controller;
    int changes = 0;
    std::vector<std::string> performed;
    std::set<std::string> failing;
};

} // namespace quorvane::testing
