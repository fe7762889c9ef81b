#include "DeckServer/DeckServerFixture.h"

#include <csignal>
#include <cstdlib>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

class DeckServerVanishedPhoneTest : public DeckServerFixture {};

bool haveIp() {
    return std::system("command -v ip >/dev/null 2>&1") == 0;
}

} // namespace

// A phone whose Wi-Fi drops while it holds a key and while a deck is on its way to it: the
// unanswered data must not keep the connection, and the key, alive for many minutes.
TEST_F(DeckServerVanishedPhoneTest, APhoneThatVanishesWhileDataIsOutstandingIsDropped) {
    if (::geteuid() != 0 || !haveIp()) {
        GTEST_SKIP() << "a private network namespace needs root and ip";
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Everything below runs in a network namespace of its own, whose loopback can be taken
        // down.
        if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) {
            ::_exit(77);
        }
        io.notify_fork(asio::execution_context::fork_child);
        options.keepAlive = {.idle = 1s, .interval = 1s, .probes = 2, .unacknowledged = 2s};
        startServer();
        bool ok = false;
        asio::co_spawn(
            io,
            [&]() -> Awaitable<void> {
                Phone phone = co_await pairPhone();
                co_await phone.client->send(keyText("down", "1/held"));
                if (!co_await eventually([&] { return events.size() == 1; })) {
                    co_return;
                }
                if (std::system("ip link set lo down") != 0) {
                    ::_exit(77);
                }
                title = "changed";
                server->refresh();
                for (int i = 0; i < 600 && events.size() == 1; ++i) {
                    co_await sleep(100ms);
                }
                ok = events.size() == 2 && events[1].kind == KeyEvent::Kind::cancel &&
                     !server->pairedPhones()[0].connected;
                phone.client->drop();
            },
            [&](std::exception_ptr) { io.stop(); });
        io.run();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "private network namespaces are unavailable";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the held key was not cancelled within a minute of the phone vanishing";
}
