#pragma once

// A scriptable newline-JSON server on a Unix socket, standing in for a terminal tool's control
// socket. Each connection has a thread of its own; every request line is logged with the number
// of its connection (from 0), and the handler decides what is sent back unless an answer was
// scripted for the request's method.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvane::testing {

class FakeLineServer {
public:
    struct Request {
        int connection = 0;
        std::string line;
        // Null when the line is not JSON.
        nlohmann::json json;

        std::string method() const {
            return json.is_object() && json.contains("method") && json["method"].is_string()
                       ? json["method"].get<std::string>()
                       : std::string();
        }
    };

    // What the server does with one request: after `delay`, send `lines` (each followed by a
    // line feed), then close the connection when `close` is set.
    struct Answer {
        std::vector<std::string> lines{};
        std::chrono::milliseconds delay{0};
        bool close = false;
    };

    using Handler = std::function<Answer(const Request&)>;

    // Listens at once.
    FakeLineServer(std::filesystem::path path, Handler handler)
        : path_(std::move(path)), handler_(std::move(handler)) {
        start();
    }
    ~FakeLineServer() { stop(); }
    FakeLineServer(const FakeLineServer&) = delete;
    FakeLineServer& operator=(const FakeLineServer&) = delete;

    // Listens again after a stop (a restarted tool).
    void start() {
        std::lock_guard guard(lock_);
        if (listener_ >= 0) {
            return;
        }
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string text = path_.string();
        std::memcpy(address.sun_path, text.data(), text.size());
        std::filesystem::remove(path_);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            throw std::runtime_error(std::string("fake server: ") + std::strerror(errno));
        }
        acceptor_ = std::thread([this, fd = listener_] { accept(fd); });
    }

    // Closes every connection and the listening socket, and removes the socket file.
    void stop() {
        std::thread acceptor;
        std::vector<std::thread> sessions;
        {
            std::lock_guard guard(lock_);
            if (listener_ < 0) {
                return;
            }
            ::shutdown(listener_, SHUT_RDWR);
            acceptor = std::move(acceptor_);
        }
        acceptor.join();
        {
            std::lock_guard guard(lock_);
            for (auto& [index, connection] : connections_) {
                ::shutdown(connection->fd, SHUT_RDWR);
            }
            sessions = std::move(sessions_);
            sessions_.clear();
        }
        for (auto& session : sessions) {
            session.join();
        }
        std::lock_guard guard(lock_);
        ::close(listener_);
        listener_ = -1;
        connections_.clear();
        std::filesystem::remove(path_);
    }

    const std::filesystem::path& path() const { return path_; }

    std::vector<Request> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

    // The methods of the requests, in order.
    std::vector<std::string> methods() const {
        std::vector<std::string> result;
        for (const auto& request : requests()) {
            result.push_back(request.method());
        }
        return result;
    }

    std::size_t count(const std::string& method) const {
        std::size_t result = 0;
        for (const auto& request : requests()) {
            result += request.method() == method ? 1 : 0;
        }
        return result;
    }

    // The requests of one method, in order.
    std::vector<nlohmann::json> requestsOf(const std::string& method) const {
        std::vector<nlohmann::json> result;
        for (const auto& request : requests()) {
            if (request.method() == method) {
                result.push_back(request.json);
            }
        }
        return result;
    }

    // The next request of `method` gets `answer` instead of the handler's, in order.
    void script(const std::string& method, Answer answer) {
        std::lock_guard guard(lock_);
        scripts_[method].push_back(std::move(answer));
    }
    void scriptReply(const std::string& method, const nlohmann::json& reply) {
        script(method, Answer{{reply.dump()}});
    }

    // Connections accepted so far.
    int connections() const {
        std::lock_guard guard(lock_);
        return accepted_;
    }

    // Sends a line on a connection that is still open; false when it is not.
    bool send(int connection, const std::string& line) {
        std::shared_ptr<Connection> target = find(connection);
        return target && target->write(line + "\n");
    }

    bool isOpen(int connection) { return find(connection) != nullptr; }

    // Closes one connection from the server's side.
    void close(int connection) {
        if (auto target = find(connection)) {
            ::shutdown(target->fd, SHUT_RDWR);
        }
    }

private:
    struct Connection {
        int fd;
        std::mutex writing;
        ~Connection() { ::close(fd); }
        bool write(std::string_view bytes) {
            std::lock_guard guard(writing);
            while (!bytes.empty()) {
                ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (count <= 0) {
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(count));
            }
            return true;
        }
    };

    std::optional<Answer> scripted(const std::string& method) {
        std::lock_guard guard(lock_);
        auto found = scripts_.find(method);
        if (found == scripts_.end() || found->second.empty()) {
            return std::nullopt;
        }
        Answer answer = std::move(found->second.front());
        found->second.pop_front();
        return answer;
    }

    std::shared_ptr<Connection> find(int index) {
        std::lock_guard guard(lock_);
        auto found = connections_.find(index);
        return found == connections_.end() ? nullptr : found->second;
    }

    void accept(int listener) {
        for (;;) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            std::lock_guard guard(lock_);
            auto connection = std::make_shared<Connection>();
            connection->fd = fd;
            int index = accepted_++;
            connections_[index] = connection;
            sessions_.emplace_back([this, connection, index] { serve(connection, index); });
        }
    }

    void serve(const std::shared_ptr<Connection>& connection, int index) {
        std::string buffer;
        char block[4096];
        for (;;) {
            auto end = buffer.find('\n');
            if (end == std::string::npos) {
                ssize_t count = ::read(connection->fd, block, sizeof block);
                if (count <= 0) {
                    break;
                }
                buffer.append(block, static_cast<std::size_t>(count));
                continue;
            }
            Request request{index, buffer.substr(0, end), nullptr};
            buffer.erase(0, end + 1);
            request.json = nlohmann::json::parse(request.line, nullptr, false);
            if (request.json.is_discarded()) {
                request.json = nullptr;
            }
            {
                std::lock_guard guard(lock_);
                requests_.push_back(request);
            }
            std::optional<Answer> script = scripted(request.method());
            Answer answer = script ? std::move(*script) : handler_(request);
            if (answer.delay.count() > 0) {
                std::this_thread::sleep_for(answer.delay);
            }
            for (const auto& line : answer.lines) {
                connection->write(line + "\n");
            }
            if (answer.close) {
                break;
            }
        }
        ::shutdown(connection->fd, SHUT_RDWR);
        std::lock_guard guard(lock_);
        connections_.erase(index);
    }

    std::filesystem::path path_;
    Handler handler_;
    mutable std::mutex lock_;
    int listener_ = -1;
    int accepted_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> sessions_;
    std::map<int, std::shared_ptr<Connection>> connections_;
    std::map<std::string, std::deque<Answer>> scripts_;
    std::vector<Request> requests_;
};

// The calls that a fake tool over a FakeLineServer (its `server()`) shares: scripted answers and
// the requests it got.
template <class Fake> class FakeLineServerCalls {
public:
    using Answer = FakeLineServer::Answer;

    // The next request of `method` gets `answer` instead of the usual reply.
    void script(const std::string& method, Answer answer) {
        server().script(method, std::move(answer));
    }
    void scriptReply(const std::string& method, const nlohmann::json& reply) {
        server().scriptReply(method, reply);
    }

    std::size_t count(const std::string& method) { return server().count(method); }

    // The requests of one method, in order.
    std::vector<nlohmann::json> requestsOf(const std::string& method) {
        return server().requestsOf(method);
    }

private:
    FakeLineServer& server() { return static_cast<Fake&>(*this).server(); }
};

} // namespace quorvane::testing
