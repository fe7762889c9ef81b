#pragma once

#include "Json5/Json5Value.h"

#include <stdexcept>
#include <string>

namespace quorvane {

// A text that is not JSON5 (or nests too deeply): the fault and where it is. `what()` is the
// fault followed by " at line <l>, column <c>".
class Json5Error : public std::runtime_error {
public:
    Json5Error(const std::string& fault, Json5Position position);

    const std::string& fault() const { return fault_; }
    const Json5Position& position() const { return position_; }

private:
    std::string fault_;
    Json5Position position_;
};

} // namespace quorvane
