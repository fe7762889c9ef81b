#include "Json5/Json5Decoder.h"

#include <charconv>
#include <cmath>

namespace quorvane {

namespace {

std::string positionWords(const Json5Value& value) {
    return " at line " + std::to_string(value.position().line) + ", column " +
           std::to_string(value.position().column);
}

std::string numberText(double number) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

bool findPath(const Json5Value& node, const Json5Value& target, Json5CodingPath& path) {
    if (&node == &target) {
        return true;
    }
    if (const auto* array = node.ifArray()) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            path.emplace_back(i);
            if (findPath((*array)[i], target, path)) {
                return true;
            }
            path.pop_back();
        }
    } else if (const auto* object = node.ifObject()) {
        for (const auto& member : *object) {
            path.emplace_back(member.key);
            if (findPath(member.value, target, path)) {
                return true;
            }
            path.pop_back();
        }
    }
    return false;
}

} // namespace

std::optional<Json5CodingPath> findCodingPath(const Json5Value& root, const Json5Value& target) {
    Json5CodingPath path;
    if (findPath(root, target, path)) {
        return path;
    }
    return std::nullopt;
}

Json5CodingPath Json5Decoder::codingPath() const {
    return findCodingPath(*root_, *value_).value_or(Json5CodingPath{});
}

void Json5Decoder::expect(Json5Value::Kind kind) const {
    if (value_->kind() == kind) {
        return;
    }
    std::string description = "expected " + std::string(kindWords(kind)) + ", found " +
                              std::string(kindWords(value_->kind())) + positionWords(*value_);
    throw Json5DecodingError(value_->isNull() ? Json5DecodingError::Kind::valueMissing
                                              : Json5DecodingError::Kind::typeMismatch,
                             codingPath(), description);
}

bool Json5Decoder::boolean() const {
    expect(Json5Value::Kind::boolean);
    return *value_->ifBoolean();
}

double Json5Decoder::number() const {
    expect(Json5Value::Kind::number);
    return *value_->ifNumber();
}

std::int64_t Json5Decoder::integer() const {
    double n = number();
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (!std::isfinite(n) || std::trunc(n) != n || n < -9223372036854775808.0 ||
        n >= 9223372036854775808.0) {
        throw dataCorrupted("expected a whole number, found " + numberText(n) +
                            positionWords(*value_));
    }
    return static_cast<std::int64_t>(n);
}

const std::string& Json5Decoder::string() const {
    expect(Json5Value::Kind::string);
    return *value_->ifString();
}

const Json5Array& Json5Decoder::array() const {
    expect(Json5Value::Kind::array);
    return *value_->ifArray();
}

Json5Decoder Json5Decoder::element(std::size_t index) const {
    return child(array().at(index));
}

const Json5Object& Json5Decoder::object() const {
    expect(Json5Value::Kind::object);
    return *value_->ifObject();
}

std::optional<Json5Decoder> Json5Decoder::member(std::string_view key) const {
    for (const auto& member : object()) {
        if (member.key == key) {
            return child(member.value);
        }
    }
    return std::nullopt;
}

Json5Decoder Json5Decoder::required(std::string_view key) const {
    if (auto found = member(key)) {
        return *found;
    }
    throw Json5DecodingError::keyMissing(codingPath(), std::string(key));
}

Json5DecodingError Json5Decoder::dataCorrupted(const std::string& message) const {
    return Json5DecodingError(Json5DecodingError::Kind::dataCorrupted, codingPath(), message);
}

Json5DecodingError Json5Decoder::typeMismatch(std::string_view expectedWords) const {
    return Json5DecodingError(Json5DecodingError::Kind::typeMismatch, codingPath(),
                              "expected " + std::string(expectedWords) + ", found " +
                                  std::string(kindWords(value_->kind())) + positionWords(*value_));
}

Json5DecodingError Json5Decoder::dataCorruptedAt(const std::string& key,
                                                 const std::string& message) const {
    Json5CodingPath path = codingPath();
    path.emplace_back(key);
    return Json5DecodingError(Json5DecodingError::Kind::dataCorrupted, std::move(path), message);
}

} // namespace quorvane
