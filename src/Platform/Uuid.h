#pragma once

#include <string>

namespace quorvane {

// A fresh random (version 4) UUID in upper-case text, such as
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string makeUuid();

// Fills the buffer with bytes from the kernel's random source.
void randomBytes(void* buffer, std::size_t size);

} // namespace quorvane
