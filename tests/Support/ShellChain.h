#pragma once

// A chain of nested shells for tests that walk a process's ancestors.
#include "Support/Eventually.h"
#include "Support/ProcessChecks.h"
#include "Support/TestChild.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quorvane::testing {

struct ShellChain {
    // The shell at the top; the chain goes with it.
    std::unique_ptr<TestChild> top;
    // The process at the bottom, `depth` shells below the top; 0 when it did not come up.
    pid_t lowest = 0;
};

// Starts `depth` shells, each below the one before, under a top shell; the lowest writes its
// id to a file in `folder` and sleeps. Waits until it has.
inline ShellChain shellChain(const std::filesystem::path& folder, int depth) {
    auto script = folder / "chain.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "if [ \"$1\" -gt 0 ]; then \"$0\" $(($1 - 1)) \"$2\" & wait\n"
                             "else echo $$ > \"$2.tmp\"; mv \"$2.tmp\" \"$2\"; exec sleep 60; fi\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto file = folder / ("lowest-" + std::to_string(depth));
    ShellChain chain;
    chain.top = std::make_unique<TestChild>(
        TestChild::Spec{.arguments = {script.string(), std::to_string(depth), file.string()}});
    eventually([&] { return (chain.lowest = pidIn(file)) > 0; });
    return chain;
}

} // namespace quorvane::testing
