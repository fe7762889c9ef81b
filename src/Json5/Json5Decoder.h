#pragma once

#include "Json5/Json5CodingPath.h"
#include "Json5/Json5DecodingError.h"
#include "Json5/Json5Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A view of one value of a parsed document, for decoders. It holds two pointers (the root and
// the value), so it is cheap to copy; the document must outlive it. Its coding path is found
// from the root only when an error needs it.
//
// Reads of the wrong kind throw typeMismatch, reads of null throw valueMissing; each message
// names the expected and the found kind and the value's line and column.
class Json5Decoder {
public:
    explicit Json5Decoder(const Json5Value& root) : root_(&root), value_(&root) {}
    Json5Decoder(const Json5Value& root, const Json5Value& value) : root_(&root), value_(&value) {}

    const Json5Value& value() const { return *value_; }
    const Json5Value& root() const { return *root_; }
    Json5CodingPath codingPath() const;

    bool isNull() const { return value_->isNull(); }
    bool boolean() const;
    double number() const;
    // A number without a fractional part that fits in 64 bits; others throw dataCorrupted.
    std::int64_t integer() const;
    const std::string& string() const;

    // Lists.
    const Json5Array& array() const;
    std::size_t count() const { return array().size(); }
    Json5Decoder element(std::size_t index) const;

    // Objects, members in the text's order.
    const Json5Object& object() const;
    // The member's value, or none when the key is absent (a null value is present).
    std::optional<Json5Decoder> member(std::string_view key) const;
    // The member's value; an absent key throws keyMissing at this object's path.
    Json5Decoder required(std::string_view key) const;
    Json5Decoder child(const Json5Value& value) const { return Json5Decoder(*root_, value); }

    // Errors located at this value (not thrown).
    Json5DecodingError dataCorrupted(const std::string& message) const;
    Json5DecodingError typeMismatch(std::string_view expectedWords) const;
    // dataCorrupted at this object's path followed by `key`.
    Json5DecodingError dataCorruptedAt(const std::string& key, const std::string& message) const;

private:
    // Throws typeMismatch or valueMissing unless the value is of `kind`.
    void expect(Json5Value::Kind kind) const;

    const Json5Value* root_;
    const Json5Value* value_;
};

// The path from `root` to the value at `target` (compared by address), or none when `target`
// is not inside `root`.
std::optional<Json5CodingPath> findCodingPath(const Json5Value& root, const Json5Value& target);

} // namespace quorvane
