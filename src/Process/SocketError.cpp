/*
 * Turns an operation name and an errno value into a SocketError; a "connect" that fails with
 * ECONNREFUSED is marked as nobody listening, one that times out is not.
 */
#include "Process/SocketError.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

SocketError SocketError::posix(const std::string& operation) {
    return posix(operation, errno);
}

SocketError SocketError::posix(const std::string& operation, int error) {
    bool nobody = operation == "connect" && (error == ENOENT || error == ECONNREFUSED);
    if (error == EAGAIN || error == EWOULDBLOCK) {
        return SocketError(operation + ": timed out", nobody);
    }
    return SocketError(operation + ": " + std::strerror(error), nobody);
}

} // namespace quorvane
