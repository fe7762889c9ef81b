#pragma once

#include <memory>
#include <utility>

namespace quorvane {

// How an object's handlers and tasks, which may outlive it, learn whether it is still there.
// The object holds its Lifetime and ends it first in its destructor; each handler holds a Weak,
// which then reads as gone. Main actor only: an object found alive stays alive until the caller
// next awaits.
template <class T> class Lifetime {
public:
    // A reference to the object that does not keep it alive.
    class Weak {
    public:
        Weak() = default;

        // The object, or nullptr once its lifetime ended.
        T* get() const {
            auto cell = cell_.lock();
            return cell ? *cell : nullptr;
        }
        bool expired() const { return cell_.expired(); }

    private:
        friend class Lifetime;
        explicit Weak(std::weak_ptr<T*> cell) : cell_(std::move(cell)) {}
        std::weak_ptr<T*> cell_;
    };

    explicit Lifetime(T* object) : cell_(std::make_shared<T*>(object)) {}
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Weak weak() const { return Weak(cell_); }

    // Every Weak reads as gone from now on.
    void end() { cell_.reset(); }

    struct Nothing {
        void operator()(auto&&...) const {}
    };

    // A handler that while the object lives runs `run(object, arguments...)`, afterwards
    // `otherwise(arguments...)`.
    template <class Run, class Otherwise = Nothing>
    auto whileAlive(Run run, Otherwise otherwise = {}) const {
        return [weak = weak(), run = std::move(run),
                otherwise = std::move(otherwise)](auto&&... arguments) mutable {
            if (T* object = weak.get()) {
                run(*object, std::forward<decltype(arguments)>(arguments)...);
            } else {
                otherwise(std::forward<decltype(arguments)>(arguments)...);
            }
        };
    }

private:
    std::shared_ptr<T*> cell_;
};

} // namespace quorvane
