#pragma once

#include "Json5/Json5CodingPath.h"
#include "Json5/Json5Error.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace quorvane {

// Why a value read from JSON5 could not be decoded, and where: `path` leads to the value
// concerned (for keyMissing, the object that lacks the key). `what()` is the description.
class Json5DecodingError : public std::runtime_error {
public:
    enum class Kind {
        // A value of another kind than asked for.
        typeMismatch,
        // null where a value is needed.
        valueMissing,
        // A required key is absent; `missingKey` names it.
        keyMissing,
        // The value has the right kind but is not allowed, or the text is not JSON5 (then
        // `underlying` holds the reader's fault).
        dataCorrupted,
    };

    Json5DecodingError(Kind kind, Json5CodingPath path, const std::string& description);

    static Json5DecodingError keyMissing(Json5CodingPath path, const std::string& key);
    // The reader's refusal of a text: data corrupted at the empty path.
    static Json5DecodingError notJson5(const Json5Error& fault);

    Kind kind() const { return kind_; }
    const Json5CodingPath& path() const { return path_; }
    const std::string& missingKey() const { return missingKey_; }
    const std::optional<std::string>& underlying() const { return underlying_; }

    // "<location>: <message>", or the message alone at the empty path. The message is
    // "missing <key>" for keyMissing, the underlying fault when there is one, else the
    // description.
    std::string problemText() const;

private:
    Kind kind_;
    Json5CodingPath path_;
    std::string missingKey_;
    std::optional<std::string> underlying_;
};

} // namespace quorvane
