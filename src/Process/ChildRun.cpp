/*
 * Runs one child as a set of asynchronous operations on a strand and resumes the awaiting
 * coroutine with its outcome. After launch(), the exit watcher, two stream readers, the input
 * writer and the deadline proceed side by side, and pending handlers keep the shared state alive.
 * A run ends normally once the child is reaped and both readers have stopped, in either order; a
 * launch failure or the deadline ends it early. The exit watcher outlasts such an early end, so
 * that the child is still reaped.
 */
#include "Process/ChildRun.h"

#include "Process/ChildKeeper.h"
#include "Process/Command.h"
#include "Process/ProcessGroup.h"

#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace quorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t firstReadChunk = 4096;
constexpr std::size_t readChunk = 65536;

// write(2) that reports EPIPE instead of raising SIGPIPE: the signal is blocked in this thread
// for the call and a SIGPIPE that the call raised is taken back.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the call is not this write's doing, so it must be left in
    // place and not taken back below.
    bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    ssize_t written = ::write(fd, data, size);
    int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        // With a zero time-out sigtimedwait returns at once even if no signal is pending; only an
        // interrupted call is repeated.
        timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The caller chooses its next step by errno, which the signal calls above may have changed.
    errno = error;
    return written;
}

Clock::duration clampedTimeout(std::chrono::duration<double> timeout) {
    constexpr double longest = 1e9; // about 31 years
    double seconds = timeout.count();
    // Written as a negation so that NaN, for which each comparison is false, becomes 0 along with
    // negative values.
    if (!(seconds > 0)) {
        seconds = 0;
    }
    // The cap keeps the cast in range: on a nanosecond clock 1e9 seconds are 1e18 ticks, while 64
    // signed bits hold about 9.2e18.
    seconds = std::min(seconds, longest);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The state of one run. Apart from construction and destruction its methods run on the strand, so
// the plain flags need no lock. It must be owned by a shared_ptr, since the handlers take
// shared_from_this().
class ChildRunState : public std::enable_shared_from_this<ChildRunState> {
public:
    using Completion = std::function<void(std::exception_ptr, RunOutcome)>;

    ChildRunState(const Executor& executor, ChildSpec spec, std::optional<std::string> input,
                  std::chrono::duration<double> timeout, Completion completion)
        : strand_(asio::make_strand(executor)), spec_(std::move(spec)), input_(std::move(input)),
          timeout_(clampedTimeout(timeout)), completion_(std::move(completion)),
          exitNotice_(strand_), inputPipe_(strand_),
          deadline_(strand_), streams_{Stream{asio::posix::stream_descriptor(strand_), {}},
                                       Stream{asio::posix::stream_descriptor(strand_), {}}} {
        // Names the run in failure messages: /usr/bin/tar with the arguments "x" and "-v" becomes
        // "tar x".
        label_ = spec_.executable.filename().string();
        if (!spec_.arguments.empty()) {
            label_ += " " + spec_.arguments.front();
        }
    }

    ChildRunState(const ChildRunState&) = delete;
    ChildRunState& operator=(const ChildRunState&) = delete;

    ~ChildRunState() {
        // Only when the loop is torn down while the child runs: stop it and reap it elsewhere.
        if (pid_ && !reaped_) {
            pid_t pid = *pid_;
            ::kill(-pid, SIGKILL);
            auto reap = [pid] {
                ::waitpid(pid, nullptr, 0);
                ChildKeeper::release(pid);
            };
            // waitpid blocks until the child is gone, so it gets a thread of its own; if none can
            // be created, the wait takes place here rather than leaving a zombie. The lambda holds
            // a copy of the pid because this object is going away.
            try {
                std::thread(reap).detach();
            } catch (const std::system_error&) {
                reap();
            }
        }
    }

    const asio::strand<Executor>& strand() const { return strand_; }

    void launch() {
        // A cancellation can reach the strand before the launch does; then no child is started.
        if (stopped_) {
            finish(std::make_exception_ptr(cancellationError()), {});
            return;
        }
        ChildProcess child;
        try {
            child = spawnChild(spec_);
        } catch (...) {
            finish(std::current_exception(), {});
            return;
        }
        pid_ = child.pid;
        ChildKeeper::watch(child.pid);
        deadline_.expires_after(timeout_);
        try {
            // Each descriptor is released only after assign has succeeded. Until then the
            // FileDescriptor remains its owner, and afterwards two owners would close the same
            // number.
            exitNotice_.assign(child.exitNotice.get());
            child.exitNotice.release();
            streams_[0].pipe.assign(child.output.get());
            child.output.release();
            streams_[1].pipe.assign(child.errors.get());
            child.errors.release();
            if (child.input) {
                inputPipe_.assign(child.input.get());
                child.input.release();
            }
        } catch (...) {
            // The child cannot be watched: end it now rather than leave it unreaped.
            ::kill(-child.pid, SIGKILL);
            while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            ChildKeeper::release(child.pid);
            // Keeps the destructor from signalling a pid that the system may have given to another
            // process by then.
            reaped_ = true;
            finish(std::current_exception(), {});
            return;
        }

        auto self = shared_from_this();
        deadline_.async_wait([self](const boost::system::error_code& error) {
            if (!error) {
                self->timedOut();
            }
        });
        watchExit();
        openReaders_ = 2;
        read(streams_[0]);
        read(streams_[1]);
        if (inputPipe_.is_open()) {
            boost::system::error_code ignored;
            // writeInput calls write(2) directly, so without this a full pipe would block the
            // thread that runs the loop.
            inputPipe_.non_blocking(true, ignored);
            writeInput();
        }
    }

    // Does not complete the run: the group is told to stop, and the outcome follows when the child
    // has been reaped and its streams have ended. Before the launch it only leaves a mark for
    // launch() to find.
    void cancel() {
        if (done_) {
            return;
        }
        stop();
    }

private:
    struct Stream {
        asio::posix::stream_descriptor pipe;
        std::string bytes;
    };

    void stop() {
        stopped_ = true;
        if (pid_) {
            stopProcessGroup(strand_, *pid_);
        }
    }

    // The handler owns the state, and finish() leaves exitNotice_ open, so a child that outlives a
    // timed-out run is still reaped.
    void watchExit() {
        auto self = shared_from_this();
        exitNotice_.async_wait(asio::posix::stream_descriptor::wait_read,
                               [self](const boost::system::error_code& error) {
                                   if (!error) {
                                       self->reap();
                                   }
                               });
    }

    void reap() {
        int status = 0;
        // WNOHANG keeps the strand from blocking. A result of 0 means that the child has not ended
        // yet, so the wait is armed again.
        pid_t reaped = ::waitpid(*pid_, &status, WNOHANG);
        if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
            watchExit();
            return;
        }
        reaped_ = true;
        // Once reaped, the pid can be reused, so the keeper must forget it before it names a
        // stranger's group.
        ChildKeeper::release(*pid_);
        boost::system::error_code ignored;
        exitNotice_.close(ignored);
        if (reaped < 0) {
            status_ = -1; // reaped elsewhere: the status is lost
        } else if (WIFSIGNALED(status)) {
            // A child ended by SIGKILL gives 9, the same value as one that exits with 9.
            status_ = WTERMSIG(status);
        } else {
            status_ = WEXITSTATUS(status);
        }
        finishIfComplete();
    }

    // Needs fewer than outputLimit bytes held, or the subtraction would leave no room or wrap
    // around. If each read fills its room, the reads are 4096, 4096, 8192, 16384 and so on up to
    // 65536 bytes. The buffer is enlarged first and cut back to the bytes received in the handler;
    // nothing may resize it in between.
    void read(Stream& stream) {
        std::size_t held = stream.bytes.size();
        // Small outputs get small reads; the read size grows with what has arrived.
        std::size_t room =
            std::min({std::max(held, firstReadChunk), readChunk, Command::outputLimit - held});
        stream.bytes.resize(held + room);
        auto self = shared_from_this();
        stream.pipe.async_read_some(
            asio::buffer(stream.bytes.data() + held, room),
            [self, &stream, held](const boost::system::error_code& error, std::size_t count) {
                stream.bytes.resize(held + count);
                // End of file is reported as an error too, as is the abort when finish() closes
                // the pipe, so all of them simply end this reader.
                if (error) {
                    self->readerEnded();
                } else if (stream.bytes.size() >= Command::outputLimit) {
                    self->overCap_ = true;
                    self->stop();
                    self->readerEnded();
                } else {
                    self->read(stream);
                }
            });
    }

    void readerEnded() {
        --openReaders_;
        finishIfComplete();
    }

    // Sends what the pipe takes and resumes from inputWritten_ when there is room again. With
    // 100000 bytes and a pipe that holds 65536, the first write stops at 65536 and the rest
    // follows after the child has read. An empty input skips the loop and closes the pipe at once,
    // which the child sees as end of file.
    void writeInput() {
        while (inputWritten_ < input_->size()) {
            ssize_t written =
                writeWithoutSigpipe(inputPipe_.native_handle(), input_->data() + inputWritten_,
                                    input_->size() - inputWritten_);
            if (written > 0) {
                inputWritten_ += static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                auto self = shared_from_this();
                inputPipe_.async_wait(asio::posix::stream_descriptor::wait_write,
                                      [self](const boost::system::error_code& error) {
                                          if (error) {
                                              self->closeInput();
                                          } else {
                                              self->writeInput();
                                          }
                                      });
                return;
            } else {
                break; // the child closed its input or the write failed: ignored
            }
        }
        closeInput();
    }

    void closeInput() {
        boost::system::error_code ignored;
        inputPipe_.close(ignored);
    }

    void timedOut() {
        // Cancelling the timer does not recall a handler that is already queued, so this can run
        // after the end of the run.
        if (done_) {
            return;
        }
        stop();
        finish(std::make_exception_ptr(Command::Failure(label_ + ": timed out")), {});
    }

    void finishIfComplete() {
        // A process that inherited the child's output can hold a stream open after the child is
        // reaped; the run then goes on until that stream closes or the deadline passes.
        if (done_ || !reaped_ || openReaders_ > 0) {
            return;
        }
        if (overCap_) {
            finish(std::make_exception_ptr(Command::Failure(
                       label_ + ": printed more than " +
                       std::to_string(Command::outputLimit / (1024 * 1024)) + " MB")),
                   {});
            return;
        }
        finish(nullptr,
               RunOutcome{status_, std::move(streams_[0].bytes), std::move(streams_[1].bytes)});
    }

    // Reports the run's end; what is still open of the child's pipes is closed, and a child
    // that still runs is reaped when it ends.
    void finish(std::exception_ptr error, RunOutcome outcome) {
        // Set first, so that handlers still to come, including those aborted by the closes below,
        // cannot complete the run a second time.
        done_ = true;
        deadline_.cancel();
        boost::system::error_code ignored;
        streams_[0].pipe.close(ignored);
        streams_[1].pipe.close(ignored);
        inputPipe_.close(ignored);
        // Taken out of the state, which may live on until the child is reaped and should not hold
        // the caller's handler that long.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(std::move(error), std::move(outcome));
    }

    // Declared before the descriptors and the timer, which are constructed from it.
    asio::strand<Executor> strand_;
    ChildSpec spec_;
    std::optional<std::string> input_;
    Clock::duration timeout_;
    Completion completion_;
    std::string label_;

    // Stays set after the child is reaped; reaped_ tells whether the number still belongs to the
    // child.
    std::optional<pid_t> pid_;
    bool stopped_ = false;
    bool done_ = false;
    bool reaped_ = false;
    bool overCap_ = false;
    std::int32_t status_ = 0;
    int openReaders_ = 0;
    std::size_t inputWritten_ = 0;

    asio::posix::stream_descriptor exitNotice_;
    asio::posix::stream_descriptor inputPipe_;
    asio::steady_timer deadline_;
    Stream streams_[2];
};

} // namespace

Awaitable<RunOutcome> runChild(ChildSpec spec, std::optional<std::string> input,
                               std::chrono::duration<double> timeout) {
    auto executor = co_await asio::this_coro::executor;
    auto initiate = [&](auto handler) {
        using Handler = decltype(handler);
        // std::function needs a copyable callable, while the awaitable's handler can only be
        // moved; sharing it bridges the two. The work guard is shared for the same reason.
        auto shared = std::make_shared<Handler>(std::move(handler));
        auto handlerExecutor = asio::get_associated_executor(*shared, executor);
        // Keeps the handler's context from running out of work while the run is pending.
        auto work =
            std::make_shared<asio::executor_work_guard<decltype(handlerExecutor)>>(handlerExecutor);
        auto completion = [shared, work](std::exception_ptr error, RunOutcome outcome) {
            // Posted, so that the coroutine resumes on its own executor and never inside finish().
            asio::post(work->get_executor(),
                       [shared, work, error, outcome = std::move(outcome)]() mutable {
                           // The slot is cleared before the handler runs, because the resumed
                           // coroutine may use it for its next operation.
                           asio::get_associated_cancellation_slot(*shared).clear();
                           Handler handler = std::move(*shared);
                           work->reset();
                           std::move(handler)(error, std::move(outcome));
                       });
        };
        auto run = std::make_shared<ChildRunState>(executor, std::move(spec), std::move(input),
                                                   timeout, std::move(completion));
        auto slot = asio::get_associated_cancellation_slot(*shared);
        if (slot.is_connected()) {
            // A weak reference, so that the slot does not prolong the run's life. The cancellation
            // moves to the strand because it may be emitted elsewhere.
            std::weak_ptr<ChildRunState> weak = run;
            slot.assign([weak](asio::cancellation_type) {
                if (auto run = weak.lock()) {
                    asio::dispatch(run->strand(), [run] { run->cancel(); });
                }
            });
        }
        asio::dispatch(run->strand(), [run] { run->launch(); });
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                            void(std::exception_ptr, RunOutcome)>(
        initiate, asio::use_awaitable);
}

} // namespace quorvane
