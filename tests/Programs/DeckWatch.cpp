/*
 * Acts as a phone on the command line: it polls the link file, pairs over one connection and
 * prints a line whenever the visible keys change. runDeckWatch does the waiting and owns the event
 * loop, and the watch coroutine does the talking until the server hangs up. An exception in the
 * coroutine becomes the program's failure status.
 */
#include "Programs/DeckWatch.h"

#include "DeckModel/PairingLink.h"
#include "DeckServer/PhoneClient.h"
#include "Programs/BridgeHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <thread>

namespace quorvane::testing {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string clockTime() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // time_t holds whole seconds, so the milliseconds come from the remainder: 5042 ms after the
    // epoch leaves 42, printed as 042.
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis.count()));
    return text;
}

// The labelled keys of a deck, as "title: label" joined by " | ".
std::string summary(const json& deck) {
    std::string out;
    for (const auto& key : deck.value("keys", json::array())) {
        // The object check comes first because value() throws on anything else.
        if (!key.is_object() || key.value("label", "").empty()) {
            continue;
        }
        out += (out.empty() ? "" : " | ") + key.value("title", "") + ": " + key.value("label", "");
    }
    return out.empty() ? "(no labelled key)" : out;
}

Awaitable<void> watch(PairingLink link) {
    PhoneClient::Options options;
    options.fingerprint = link.fingerprint;
    auto phone = co_await PhoneClient::connect(link.port, options);
    json pair = {{"type", "pair"}, {"code", link.code}, {"name", "Deck watch"}, {"protocol", 1}};
    co_await phone->send(pair.dump());
    std::string last;
    for (;;) {
        // No text within 24 hours, or none because the connection ended, finishes the coroutine
        // normally, which runDeckWatch reports as success.
        auto text = co_await phone->receive(24h);
        if (!text) {
            co_return;
        }
        // With exceptions turned off, text that isn't JSON comes back as a discarded value and is
        // skipped below.
        json message = json::parse(*text, nullptr, false);
        if (message.is_discarded() || message.value("type", "") != "deck") {
            continue;
        }
        std::string now = summary(message.value("deck", json::object()));
        // The first deck is printed even without labels, since summary never returns an empty
        // string and so differs from the initial last.
        if (now != last) {
            std::printf("%s deck %s\n", clockTime().c_str(), now.c_str());
            // Output to a pipe or file is buffered in blocks, so without the flush a reader would
            // see the lines late.
            std::fflush(stdout);
            last = now;
        }
    }
}

} // namespace

int runDeckWatch(const std::filesystem::path& linkFile) {
    std::optional<PairingLink> link;
    // Up to 300 tries, 100 ms apart, give the host about 30 s to write its first link.
    for (int i = 0; i < 300 && !(link = readLink(linkFile)); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    if (!link) {
        std::fprintf(stderr, "no pairing link in %s\n", linkFile.c_str());
        return EXIT_FAILURE;
    }
    asio::io_context io;
    int status = EXIT_SUCCESS;
    // The handler runs inside io.run(), so status has its final value before the return below.
    asio::co_spawn(io, watch(*link), [&](std::exception_ptr failure) {
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "deck watch: %s\n", error.what());
            }
            status = EXIT_FAILURE;
        }
    });
    io.run();
    return status;
}

} // namespace quorvane::testing
