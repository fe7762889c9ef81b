#pragma once

#include <sys/types.h>

namespace quorvane {

// Ends the children of the app when the app ends, however it ends (a SIGKILL, a crash): a small
// process, forked at start into a session of its own, learns the process group of each child
// while the child runs; once the app is gone, which closes the app's end of their pipe, it
// kills every group it still knows of, and ends. A child's own children are in its group, so
// they go with it. Without a keeper started (the tests of the parts), nothing is tracked.
class ChildKeeper {
public:
    // Forks the keeper. Call it once, from main, while the process has one thread only.
    static void start();

    // A child's process group began, or its leader has been reaped. Any thread; never blocks.
    static void watch(pid_t group);
    static void release(pid_t group);
};

} // namespace quorvane
