#include "Json5/Json5DecodingError.h"

namespace quorvane {

Json5DecodingError::Json5DecodingError(Kind kind, Json5CodingPath path,
                                       const std::string& description)
    : std::runtime_error(description), kind_(kind), path_(std::move(path)) {}

Json5DecodingError Json5DecodingError::keyMissing(Json5CodingPath path, const std::string& key) {
    Json5DecodingError error(Kind::keyMissing, std::move(path), "missing " + key);
    error.missingKey_ = key;
    return error;
}

Json5DecodingError Json5DecodingError::notJson5(const Json5Error& fault) {
    Json5DecodingError error(Kind::dataCorrupted, {}, "the text isn't JSON5");
    error.underlying_ = fault.what();
    return error;
}

std::string Json5DecodingError::problemText() const {
    std::string message;
    if (kind_ == Kind::keyMissing) {
        message = "missing " + missingKey_;
    } else if (underlying_) {
        message = *underlying_;
    } else {
        message = what();
    }
    std::string location = locationText(path_);
    if (location.empty()) {
        return message;
    }
    return location + ": " + message;
}

} // namespace quorvane
