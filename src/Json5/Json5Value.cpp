/*
 * Looks up object members by key, compares values and names their kinds for messages.
 */
#include "Json5/Json5Value.h"

namespace quorvane {

const Json5Member* Json5Value::member(std::string_view key) const {
    const auto* object = ifObject();
    if (object == nullptr) {
        return nullptr;
    }
    // A linear search in text order; since keys are unique, the first match is the only one.
    for (const auto& member : *object) {
        if (member.key == key) {
            return &member;
        }
    }
    return nullptr;
}

bool Json5Value::operator==(const Json5Value& other) const {
    // The variants must hold the same kind, then equal content. Members are compared in order, so
    // {a:1,b:2} differs from {b:2,a:1}.
    return storage_ == other.storage_;
}

std::string_view kindWords(Json5Value::Kind kind) {
    switch (kind) {
    case Json5Value::Kind::null:
        return "null";
    case Json5Value::Kind::boolean:
        return "true or false";
    case Json5Value::Kind::number:
        return "a number";
    case Json5Value::Kind::string:
        return "a text";
    case Json5Value::Kind::array:
        return "a list";
    case Json5Value::Kind::object:
        return "an object";
    }
    return "a value";
}

} // namespace quorvane
