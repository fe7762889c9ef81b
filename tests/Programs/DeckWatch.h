#pragma once

#include <filesystem>

namespace quorvane::testing {

// A phone that pairs through the link that the bridge host writes to `linkFile` (waiting for
// it), then prints, each time it changes, what its deck's keys show: a line of the wall-clock
// time and each labelled key's title and label. Runs until the server closes the connection.
int runDeckWatch(const std::filesystem::path& linkFile);

} // namespace quorvane::testing
