#include "App/HookLineQueue.h"

#include <gtest/gtest.h>
#include <string>

using namespace quorvane;

namespace {

using Pushed = HookLineQueue::Pushed;

} // namespace

// The bytes waiting are bounded as well as the lines: a line that would pass the bound is dropped
// and counted, and room comes back as lines are taken. Only the push that finds the taker idle
// asks for it to be started.
TEST(HookLineQueue, BoundsTheWaitingBytesAndStartsTheTakerOnlyWhenIdle) {
    HookLineQueue queue;
    const std::string big(HookLineQueue::maxBytes - 10, 'x');
    EXPECT_EQ(queue.push(big), Pushed::queuedIdle);
    EXPECT_EQ(queue.push(std::string(11, 'y')), Pushed::dropped);
    EXPECT_EQ(queue.push(std::string(10, 'z')), Pushed::queued) << "exactly at the bound";
    EXPECT_EQ(queue.push("a"), Pushed::dropped);
    EXPECT_EQ(queue.takeDropped(), 2u);
    EXPECT_EQ(queue.takeDropped(), 0u) << "counted once";

    EXPECT_EQ(queue.take(), big);
    EXPECT_EQ(queue.push("b"), Pushed::queued) << "the taker is still at work";
    EXPECT_EQ(queue.take(), std::string(10, 'z'));
    EXPECT_EQ(queue.take(), "b");
    EXPECT_EQ(queue.take(), std::nullopt);
    EXPECT_EQ(queue.push("c"), Pushed::queuedIdle) << "the taker stopped at the empty queue";
}
