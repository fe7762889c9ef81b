/*
 * Runs posted items on one detached thread. The thread and the queue object each hold Shared, so
 * the thread can go on draining items after the queue is gone.
 */
#include "Process/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace quorvane {

// Once the thread runs, items and closed are accessed only under lock.
struct SerialQueue::Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> items;
    bool closed = false;
};

SerialQueue::SerialQueue(const std::string& label) : shared_(std::make_shared<Shared>()) {
    std::thread thread([shared = shared_] {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock guard(shared->lock);
                shared->wake.wait(guard, [&] { return shared->closed || !shared->items.empty(); });
                // The wait ends with no items only when closed is set, so items already posted
                // still run first.
                if (shared->items.empty()) {
                    return;
                }
                item = std::move(shared->items.front());
                shared->items.pop_front();
            }
            try {
                // Runs without the lock, so other threads, or the item itself, can post meanwhile.
                item();
            } catch (...) {
                // An item reports its own failures; nothing may end the thread.
            }
        }
    });
    // Thread names are at most 15 bytes.
    ::pthread_setname_np(thread.native_handle(), label.substr(0, 15).c_str());
    // Comes after the naming, because detaching gives up the native handle.
    thread.detach();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->closed = true;
    }
    shared_->wake.notify_all();
}

void SerialQueue::post(std::function<void()> item) {
    {
        std::lock_guard guard(shared_->lock);
        shared_->items.push_back(std::move(item));
    }
    shared_->wake.notify_one();
}

} // namespace quorvane
