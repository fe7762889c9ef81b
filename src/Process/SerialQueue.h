#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quorvane {

// A thread of its own that runs posted work items one at a time, in the order posted.
// Releasing the queue does not wait: the thread finishes the items already posted and ends.
class SerialQueue {
public:
    explicit SerialQueue(const std::string& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> item);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace quorvane
