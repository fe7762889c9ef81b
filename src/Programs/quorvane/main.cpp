// The app: one instance per user; the core on a loop of its own thread, the windows on the main
// thread when a display and a tray are there, else headless. SIGTERM and SIGINT end it cleanly.
#include "App/Bridge.h"
#include "App/InstanceLock.h"
#include "App/UI/Windows.h"
#include "Async/Asio.h"
#include "Process/ChildEnvironment.h"
#include "Process/ChildKeeper.h"

#include <QCoreApplication>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace quorvane;

// The windows' side as the core sees it, once the tray shows.
class WindowsSide {
public:
    void set(ui::WindowsLink link) {
        std::lock_guard lock(mutex_);
        link_ = std::move(link);
        if (quitting_) {
            // A signal came before the tray showed: the windows end as soon as they run.
            link_->post([] { QCoreApplication::quit(); });
        }
    }
    void openSettings() {
        std::lock_guard lock(mutex_);
        if (link_) {
            link_->openSettings();
        }
    }
    void quit() {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        if (link_) {
            link_->post([] { QCoreApplication::quit(); });
        }
    }

private:
    std::mutex mutex_;
    std::optional<ui::WindowsLink> link_;
    bool quitting_ = false;
};

// Everything that lives on the core's thread.
struct Core {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::unique_ptr<Bridge> bridge;
    WindowsSide windows;

    // Runs `f` with the coordinator on the core's thread, while it exists.
    void post(std::function<void(Bridge&)> f) {
        asio::post(io, [this, f = std::move(f)] {
            if (bridge) {
                f(*bridge);
            }
        });
    }

    // Ends the coordinator (its files written, the hook socket removed) and the loop.
    void stop() {
        bridge.reset();
        work.reset();
        io.stop();
    }

    BridgeActions actions() {
        BridgeActions actions;
        actions.choose = [this](std::optional<std::string> tool) {
            post([tool](Bridge& b) { b.choose(tool); });
        };
        actions.forgetPhone = [this](std::string phone) {
            post([phone](Bridge& b) { b.server().forget(phone); });
        };
        actions.retryPairingSave = [this] {
            post([](Bridge& b) { b.server().retryPairingSave(); });
        };
        actions.startPairing = [this] { post([](Bridge& b) { b.server().startPairing(); }); };
        actions.stopPairing = [this] { post([](Bridge& b) { b.server().stopPairing(); }); };
        actions.setHooks = [this](std::string agent, bool on) {
            post([agent, on](Bridge& b) { b.agents().setHooks(agent, on); });
        };
        actions.setDeckLayout = [this](DeckLayout layout, BridgeActions::Done done) {
            post([layout, done](Bridge& b) { done(b.setDeckLayout(layout)); });
        };
        actions.setDeckHaptics = [this](DeckHaptics haptics, BridgeActions::Done done) {
            post([haptics, done](Bridge& b) { done(b.setDeckHaptics(haptics)); });
        };
        actions.setShowsElsewhere = [this](bool shows, BridgeActions::Done done) {
            post([shows, done](Bridge& b) { done(b.setShowsElsewhere(shows)); });
        };
        actions.previewLayout = [this](std::optional<DeckLayout> layout) {
            post([layout](Bridge& b) { b.previewLayout(layout); });
        };
        actions.diagnostics = [this](std::function<void(std::string)> done) {
            post([done](Bridge& b) { done(b.diagnosticsText()); });
        };
        actions.quit = [this] { asio::post(io, [this] { stop(); }); };
        return actions;
    }
};

// Without a session bus, libdbus autolaunches one when the tray asks for it: Qt's D-Bus thread
// forks a child to run dbus-launch while it holds libdbus's global lock, which the DNS-SD
// registration on the core needs too. A child forked from the app's many threads can hang
// before it runs the program (it does under the sanitizers, in their allocator), which stops
// both the windows and the core for good; and a bus that did start would outlive the app. No
// session bus means none: an address that no D-Bus library connects to, so the tray takes its
// X11 form at once. The programs that the app starts get the environment as it was.
void keepFromAutolaunchingASessionBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
        return;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored)) {
            return; // the user's bus, which libdbus finds there by itself
        }
    }
    setForApplicationOnly("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    keepFromAutolaunchingASessionBus();
    // Watched before the lock is taken: a signal during the start-up waits for the loop and
    // ends the app as cleanly as a later one.
    Core core;
    asio::signal_set signals(core.io, SIGINT, SIGTERM);
    auto lock = InstanceLock::take(InstanceLock::standardFile());
    if (!lock) {
        // Another copy runs: end at once, without a word.
        return EXIT_SUCCESS;
    }
    // Still one thread: what the app starts from here on ends with it, however it ends.
    ChildKeeper::start();

    signals.async_wait([&core](const boost::system::error_code& error, int) {
        if (!error) {
            core.windows.quit();
            core.stop();
        }
    });
    asio::post(core.io, [&core] {
        Bridge::Setup setup = Bridge::Setup::standard();
        setup.openSettings = [&core] { core.windows.openSettings(); };
        core.bridge = std::make_unique<Bridge>(core.io.get_executor(), std::move(setup));
    });
    std::thread loop([&core] { core.io.run(); });

    ui::WindowsRun run;
    run.actions = core.actions();
    run.ready = [&core](ui::WindowsLink link) {
        core.windows.set(link);
        core.post([link](Bridge& bridge) {
            bridge.onState = link.deliver;
            link.deliver(bridge.state());
        });
    };
    std::optional<int> status = ui::runWindows(argc, argv, std::move(run));
    if (status) {
        // The menu's Quit: the core was told to stop; make sure it does.
        asio::post(core.io, [&core] { core.stop(); });
    }
    loop.join();
    return EXIT_SUCCESS;
}
