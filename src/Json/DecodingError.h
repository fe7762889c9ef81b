#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Why a JSON value could not be read; `what()` is one sentence.
class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        // A required member is absent.
        missingKey,
        // A value has the wrong JSON type (null included).
        typeMismatch,
        // A value has the right type but an unusable content (not JSON, a bad colour, ...).
        dataCorrupted,
    };

    DecodingError(Kind kind, const std::string& sentence)
        : std::runtime_error(sentence), kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace quorvane
