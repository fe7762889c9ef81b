// From the deck folder to a real phone: the folder read by ConfigFolder, its program plugin
// run by the PluginHost, the deck controller serving a real DeckServer on 127.0.0.1, and a real
// TLS WebSocket client pairing, reading its deck and pressing keys whose run actions start
// real programs.
#include "DeckEngine/Controller/DeckController.h"
#include "DeckEngine/Folder/ConfigFolder.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckServer/DeckServerFixture.h"
#include "Support/FileText.h"

#include <fstream>
#include <sys/stat.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane::testing {
namespace {

// Adds the deck folder and the wiring to the server fixture, so that one test can follow a value
// from a plugin's script to a phone and a key press back to a program.
class EndToEndTest : public DeckServerFixture {
protected:
    using Clock = DeckController::Clock;

    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once. The parent folder has to exist already.
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text;
    }

    // Wires the controller to the server as the coordinator does.
    void wire(DeckController& controller) {
        // The callbacks hold the controller by reference, so they may run only while it lives.
        server->deckFor = [&controller](const std::string& phone) {
            return controller.deck(phone, Clock::now());
        };
        // Down and up are stamped with the time they arrive here, and the controller measures how
        // long a key was held from those; cancel needs no time.
        server->onKey = [&controller](const KeyEvent& event) {
            PhoneKey key{.key = event.key, .phone = event.phone};
            switch (event.kind) {
            case KeyEvent::Kind::down:
                controller.keyDown(key, Clock::now());
                break;
            case KeyEvent::Kind::up:
                controller.keyUp(key, Clock::now());
                break;
            case KeyEvent::Kind::cancel:
                controller.keyCancel(key);
                break;
            }
        };
        // Closes the circle: a change in the controller makes the server refresh the decks it has
        // sent out.
        controller.onChange = [this] { server->refresh(); };
    }

    static std::optional<json> keyTitled(const json& deck, const std::string& title) {
        for (const auto& key : deck["keys"]) {
            // A cell without a key isn't an object and has no title to look up, so the kind is
            // tested first.
            if (key.is_object() && key["title"] == title) {
                return key;
            }
        }
        return std::nullopt;
    }

    // Takes the id by reference, so a call that passes a temporary string must be awaited in the
    // same statement.
    Awaitable<void> click(PhoneClient& phone, const std::string& key) {
        co_await phone.send(keyText("down", key));
        co_await phone.send(keyText("up", key));
    }

    // home belongs to a base class and is therefore set up before this initializer reads it.
    std::filesystem::path folder = home.path() / ".config" / "quorvane";
};

TEST_F(EndToEndTest, APhonePairsSeesPluginValuesAndItsKeysRunCommands) {
    // The deck folder: a deck whose first key shows a plugin's value and runs a command, and
    // a program plugin that prints that value.
    auto plugin = folder / "plugins" / "weather";
    std::filesystem::create_directories(plugin);
    write(folder / "deck.json",
          "{ pages: { home: ["
          " { title: '{weather.sky}', press: [{ run: ['sh', '-c', 'cat > pressed.json'] }] },"
          " { title: 'fails', press: [{ run: ['sh', '-c', 'echo broken >&2; exit 3'] }] }] } }");
    write(plugin / "plugin.json5",
          "{ protocol: 1, run: ['./sky.sh'], every: 60, values: { sky: 'the sky' } }");
    // The plugin starts this script directly, so it needs its #! line and the execute permission
    // given next.
    write(plugin / "sky.sh", "#!/bin/sh\necho '{\"sky\": \"sunny\"}'\n");
    ::chmod((plugin / "sky.sh").c_str(), 0755);

    ConfigFolder config(folder, home.path() / "last-loaded-deck.json");
    auto outcome = config.check({}, Clock::now());
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->loaded);
    ASSERT_EQ(outcome->errors, std::vector<std::string>{});
    ASSERT_TRUE(outcome->catalog.running().contains("weather"));

    // Held by pointer so that the test can destroy the host at a chosen moment before it ends.
    auto host =
        std::make_unique<PluginHost>(io.get_executor(), PluginHost::Setup{.folder = folder});
    DeckController controller(io.get_executor(), outcome->deck, outcome->folder);
    startServer();
    wire(controller);
    controller.perform = [&host](std::string plugin, std::string action, Value argument) {
        return host->perform(std::move(plugin), std::move(action), std::move(argument));
    };
    host->log = [&controller](const std::string& line) { controller.log(line); };
    // The plugin's output travels from here through update to the controller's onChange and on to
    // the server.
    host->onChange = [&] {
        controller.update(host->values(), host->stale(Clock::now()), std::nullopt, {});
    };
    // Comes after the callbacks are set, so the first value the plugin prints already reaches the
    // controller.
    host->run(outcome->catalog.running());

    run([&]() -> Awaitable<void> {
        // Pairing waits for the plugin's value, so the first deck the phone gets is already titled
        // "sunny" and needs no later update.
        CO_ASSERT(co_await eventually([&] { return host->values().contains("weather"); }));
        auto paired = co_await pairPhone();
        auto& phone = paired.client;
        const json& first = paired.deck;
        auto sunny = keyTitled(first, "sunny");
        CO_ASSERT(sunny.has_value());
        std::string id = (*sunny)["id"];
        EXPECT_EQ(id, "0/pages.home[0]");

        co_await click(*phone, id);
        // The program runs on after the click, so the log is polled. Its "ran" line is written
        // once the program has succeeded, when pressed.json is complete.
        CO_ASSERT(co_await eventually([&] {
            return fileText(folder / "deck.log")
                       .find(" pages.home[0] ran sh -c cat > pressed.json\n") != std::string::npos;
        }));
        std::string phoneId = server->pairedPhones().at(0).id;
        // The phone's id isn't known in advance and is read from the server. There is no "item"
        // member, because this key doesn't come from a repeat.
        EXPECT_EQ(fileText(folder / "pressed.json"),
                  R"({"key":"pages.home[0]","page":"home","phone":")" + phoneId + R"("})");

        auto fails = keyTitled(first, "fails");
        CO_ASSERT(fails.has_value());
        co_await click(*phone, (*fails)["id"]);
        // This must be the deck with the alert, so the successful click before it may not have
        // sent a deck of its own.
        json next = parse(co_await phone->receive());
        EXPECT_EQ(next["type"], "deck");
        auto alerted = keyTitled(next["deck"], "fails");
        CO_ASSERT(alerted.has_value());
        EXPECT_EQ((*alerted)["label"], "ALERT");
        // The program exits with 3, but since it wrote to its error output, that text is reported
        // and not the code.
        EXPECT_NE(fileText(folder / "deck.log").find(" pages.home[1] failed: sh -c: broken\n"),
                  std::string::npos);
    });
    // The host's callbacks refer to the controller, which was declared later and would be
    // destroyed first at the end of the test. Ending the host here keeps that order right.
    host.reset();
    // Runs the handlers the host left behind. poll never waits and returns how many it ran, so the
    // loop stops at the first idle round and after 100 rounds at the latest.
    for (int i = 0; i < 100 && io.poll() > 0; ++i) {
    }
}

} // namespace
} // namespace quorvane::testing
