#include "Json5/Json5Error.h"

namespace quorvane {

Json5Error::Json5Error(const std::string& fault, Json5Position position)
    : std::runtime_error(fault + " at line " + std::to_string(position.line) + ", column " +
                         std::to_string(position.column)),
      fault_(fault), position_(position) {}

} // namespace quorvane
