// libFuzzer target for the two readers of outside input on the hook path, built with clang
// when QUORVANE_FUZZ is on:
//   cmake --build build/fuzz --target hooks_fuzz
//   build/fuzz/fuzz/hooks_fuzz -max_len=1024 tests/AgentHooks/settings
//
// The settings reader either refuses a text or reads it so that its written form reads back
// equal and writes the same again; a hook line made from any input encodes and decodes to
// itself.

#include "AgentHooks/SettingsJSON.h"
#include "HookLine/HookLine.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        SettingsJSON value = parseSettingsJSON(text);
        std::string written = writeSettingsJSON(value);
        SettingsJSON again = parseSettingsJSON(written);
        if (!(again == value) || writeSettingsJSON(again) != written) {
            std::abort();
        }
    } catch (const SettingsJSON::ParseError&) {
    }
    HookLine line = HookLine::make({.agent = "claude", .name = "Stop", .input = text});
    auto decoded = HookLine::decode(line.encoded());
    if (!decoded || !(*decoded == line)) {
        std::abort();
    }
    return 0;
}
