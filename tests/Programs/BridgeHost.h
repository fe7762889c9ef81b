#pragma once

#include "DeckModel/PairingLink.h"

#include <filesystem>
#include <optional>

namespace quorvane::testing {

// The app's core as the quorvane program runs it (the single-instance lock, then the
// coordinator on its loop, ended by SIGTERM or SIGINT), with the phone server on an ephemeral
// port of 127.0.0.1 and pairing open all the time, as if the pairing window never closed: each
// pairing link is written to `linkFile`. The quorvane program offers no way to start pairing
// without its windows, so the crash test pairs its phones through this host.
int runBridgeHost(const std::filesystem::path& linkFile);

// The pairing link that the bridge host last wrote to `linkFile`; none before the first.
std::optional<PairingLink> readLink(const std::filesystem::path& linkFile);

} // namespace quorvane::testing
