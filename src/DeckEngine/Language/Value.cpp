/*
 * Builds, compares, hashes and converts the deck engine's values, mostly with explicit work lists
 * in place of recursion, so deep nesting costs heap memory and not stack; hashing does recurse,
 * but stops at a fixed depth. Lists and objects sit behind shared pointers: copying a value shares
 * them, and the mutable accessors split off a copy first when another value holds the same
 * storage. Equality, key order and hashing must agree that canonically equivalent texts are one
 * text, or equal values would hash differently. JSON comes in through parseJson or fromJson, which
 * end in one template, and goes out through toJson or jsonText, which share the rules for finite
 * and whole numbers.
 */
#include "DeckEngine/Language/Value.h"

#include "Text/JsonString.h"
#include "Text/Unicode.h"
#include "Text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace quorvane {

namespace {

// True for the empty text too. hashValue uses this to skip normalisation, since ASCII text is its
// own canonical decomposition.
bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool textsEqual(std::string_view a, std::string_view b) {
    return text::canonicallyEqual(a, b);
}

// Whether the number is written as a plain integer (whole and below 1e15 in magnitude).
bool isIntegerForm(double number) {
    // Infinity equals its own rounding, so it is the magnitude bound that keeps it out. The same
    // bound makes the callers' casts to a 64-bit integer well defined.
    return !std::isnan(number) && number == std::round(number) && std::fabs(number) < 1e15;
}

// The result depends on the order of mixing, which suits lists; object members need the sum in
// hashValue instead.
std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Hashes only the first few levels: equal values still hash alike, and deep values cost
// no recursion.
std::size_t hashValue(const Value& value, int depth) {
    // Starting from the kind lets an empty list and an empty object hash apart although both have
    // size 0.
    std::size_t seed = static_cast<std::size_t>(value.kind());
    switch (value.kind()) {
    case Value::Kind::null:
        return seed;
    case Value::Kind::boolean:
        return mix(seed, *value.boolean() ? 1 : 2);
    case Value::Kind::number: {
        double number = *value.number();
        // The two zeros are equal under operator==, so both are hashed as 0.0.
        return mix(seed, std::hash<double>{}(number == 0 ? 0.0 : number));
    }
    case Value::Kind::string: {
        const std::string& text = *value.string();
        // An "é" stored as one code point equals "e" followed by a combining accent, so both
        // spellings must be decomposed to the same bytes before hashing.
        return mix(seed, std::hash<std::string>{}(isAscii(text) ? text : text::nfd(text)));
    }
    case Value::Kind::array: {
        // The size counts at every depth reached, the contents only for containers at depths 0 to
        // 3. Lists that differ only further down get the same hash, and operator== has to tell
        // them apart.
        seed = mix(seed, value.array()->size());
        if (depth < 4) {
            for (const Value& element : *value.array()) {
                seed = mix(seed, hashValue(element, depth + 1));
            }
        }
        return seed;
    }
    case Value::Kind::object: {
        seed = mix(seed, value.object()->size());
        if (depth < 4) {
            // Member order must not matter: the member hashes are summed.
            std::size_t sum = 0;
            for (const auto& [key, member] : *value.object()) {
                std::size_t keyHash = std::hash<std::string>{}(isAscii(key) ? key : text::nfd(key));
                sum += mix(keyHash, hashValue(member, depth + 1));
            }
            seed = mix(seed, sum);
        }
        return seed;
    }
    }
    return seed;
}

// Visits containers from a work list: a container is created as a shell when its parent is visited
// and filled when its own entry is popped. For {"a":[1,2]} the root starts as an empty object;
// visiting it stores "a" as a list of two nulls and queues that list; the next round overwrites
// the nulls with 1 and 2.
template <class Json> Value valueFromJson(const Json& root) {
    struct Pending {
        const Json* json;
        Value* target;
    };
    auto scalar = [](const Json& json) -> std::optional<Value> {
        switch (json.type()) {
        case nlohmann::json::value_t::null:
            return Value();
        case nlohmann::json::value_t::boolean:
            return Value(json.template get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(static_cast<double>(json.template get<std::int64_t>()));
        case nlohmann::json::value_t::number_unsigned:
            return Value(static_cast<double>(json.template get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float:
            return Value(json.template get<double>());
        case nlohmann::json::value_t::string:
            return Value(json.template get_ref<const std::string&>());
        case nlohmann::json::value_t::array:
            // The list gets its final size at once, filled with nulls. Filling it later never
            // reallocates, so the element pointers held in the work list stay valid.
            return Value(Value::Array(json.size()));
        case nlohmann::json::value_t::object:
            return Value(Value::Object());
        default:
            throw ValueJsonError("The data isn't in the correct format: expected to decode a "
                                 "dictionary but found binary data instead.");
        }
    };
    Value result = *scalar(root);
    std::vector<Pending> pending{{&root, &result}};
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        if (next.json->is_array()) {
            // This storage was made during the conversion and has a single owner, so mutableArray
            // hands it out without copying and the writes land in the result.
            Value::Array& elements = next.target->mutableArray();
            std::size_t index = 0;
            for (const Json& element : *next.json) {
                elements[index] = *scalar(element);
                // Empty containers are already complete as the shell, so only those with contents
                // are queued.
                if (element.is_structured() && !element.empty()) {
                    pending.push_back({&element, &elements[index]});
                }
                ++index;
            }
        } else if (next.json->is_object()) {
            Value::Object& members = next.target->mutableObject();
            // Marks where this object's children begin in the work list, so the clean-up below
            // drops only these and keeps entries queued by other containers.
            std::size_t firstChild = pending.size();
            bool replaced = false;
            for (auto it = next.json->begin(); it != next.json->end(); ++it) {
                // Of canonically equal keys the last one wins, as with duplicate keys.
                auto [slot, inserted] = members.insert_or_assign(it.key(), *scalar(*it));
                replaced = replaced || !inserted;
                if (it->is_structured() && !it->empty()) {
                    // Map nodes stay in place when more members are inserted, so the address of
                    // the slot remains good.
                    pending.push_back({&*it, &slot->second});
                }
            }
            if (replaced) {
                // Only the winning key of each member may fill in its contents: walking back
                // from the end, the first key seen for a member is the one that won.
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(firstChild),
                              pending.end());
                // Say a key spelled with a composed "é" holds [1,2] and a later, decomposed
                // spelling holds 5. Both use one slot, which ends up as 5, while the entry queued
                // for [1,2] still points at it; filling it would call mutableArray on a number and
                // throw.
                std::set<const Value*> seen;
                for (auto it = next.json->end(); it != next.json->begin();) {
                    --it;
                    Value* slot = &members.find(it.key())->second;
                    // The insertion has to come first in this condition: a winner that is a scalar
                    // or an empty container must still mark its slot, or an earlier container
                    // under the same key would be queued for it.
                    if (seen.insert(slot).second && it->is_structured() && !it->empty()) {
                        pending.push_back({&*it, slot});
                    }
                }
            }
        }
    }
    return result;
}

// Invalid UTF-8 is written repaired.
void appendJsonString(std::string& out, std::string_view text) {
    if (text::isValidUtf8(text)) {
        text::appendJsonString(out, text);
    } else {
        text::appendJsonString(out, text::repairUtf8(text));
    }
}

// JSON has no NaN or infinity: writing one fails the whole write.
void requireFinite(double number) {
    if (!std::isfinite(number)) {
        throw ValueJsonError("Unable to write the number " + Value::numberText(number) +
                             " in JSON.");
    }
}

void appendJsonNumber(std::string& out, double number) {
    requireFinite(number);
    char buffer[64];
    std::to_chars_result end;
    // Whole numbers pass through an integer, so 3.0 is written as 3 and -0.0 as 0. Other numbers
    // get the shortest digits that read back as the same double, so 1e15 becomes 1e+15.
    if (isIntegerForm(number)) {
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, number);
    }
    out.append(buffer, end.ptr);
}

// Writes a scalar or an empty container; false when the value needs a frame of its own.
bool appendFlat(std::string& out, const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null:
        out += "null";
        return true;
    case Value::Kind::boolean:
        out += *value.boolean() ? "true" : "false";
        return true;
    case Value::Kind::number:
        appendJsonNumber(out, *value.number());
        return true;
    case Value::Kind::string:
        appendJsonString(out, *value.string());
        return true;
    case Value::Kind::array:
        if (value.array()->empty()) {
            out += "[]";
            return true;
        }
        // Nothing has been written at this point, so the caller still has to write the opening
        // bracket.
        return false;
    case Value::Kind::object:
        if (value.object()->empty()) {
            out += "{}";
            return true;
        }
        return false;
    }
    return true;
}

} // namespace

// The shortcuts have to give the same order as canonicalCompare, because CanonicalLess builds the
// object maps on this function and a map needs one consistent order.
int compareTexts(std::string_view a, std::string_view b) {
    // Past a common prefix, an ASCII character on both sides decides alone: ASCII characters
    // decompose to themselves and are never reordered with what precedes them.
    std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) {
        ++i;
    }
    auto ascii = [](std::string_view text, std::size_t at) {
        return at < text.size() && static_cast<unsigned char>(text[at]) < 0x80;
    };
    if (i == a.size() && i == b.size()) {
        return 0;
    }
    // "ab" against "abc" is settled here as -1. If the longer text goes on with a non-ASCII byte,
    // that may belong to a combining mark which alters the last shared character, so the decision
    // is left to canonicalCompare.
    if (i == a.size() && ascii(b, i)) {
        return -1;
    }
    if (i == b.size() && ascii(a, i)) {
        return 1;
    }
    if (ascii(a, i) && ascii(b, i)) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return text::canonicalCompare(a, b);
}

Value::Value(Array elements) : storage_(std::make_shared<Array>(std::move(elements))) {}

Value::Value(Object members) : storage_(std::make_shared<Object>(std::move(members))) {}

// A moved-from variant keeps its alternative, here possibly an empty shared pointer. Resetting it
// to null keeps the rule that a value of kind array or object has storage behind it.
Value::Value(Value&& other) noexcept : storage_(std::move(other.storage_)) {
    other.storage_ = std::monostate{};
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // The copy is taken before the old storage is let go, so assigning a value from one of its
        // own elements works. The old contents end up in the copy and are released by its
        // destructor.
        Value copy(other);
        std::swap(storage_, copy.storage_);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // The source may live inside this value's own list or object. Holding the old contents in
        // a local keeps the source alive until its storage has been taken over.
        Value old(std::move(*this));
        storage_ = std::move(other.storage_);
        other.storage_ = std::monostate{};
    }
    return *this;
}

Value::~Value() {
    if (ownsDeepStorage()) {
        releaseIteratively();
    }
}

// Tells whether destroying this value would also destroy nested values. Storage with another
// holder merely loses one reference, and an empty container has nothing beneath it, so neither
// needs the work list.
bool Value::ownsDeepStorage() const {
    if (auto* a = std::get_if<std::shared_ptr<Array>>(&storage_)) {
        return *a && a->use_count() == 1 && !(*a)->empty();
    }
    if (auto* o = std::get_if<std::shared_ptr<Object>>(&storage_)) {
        return *o && o->use_count() == 1 && !(*o)->empty();
    }
    return false;
}

// Moves the nested lists and objects out into a work list before they are destroyed, so that
// each destructor finds no nested storage of its own and deep values do not recurse.
void Value::releaseIteratively() noexcept {
    std::vector<Value> work;
    auto takeChildren = [&work](Value& value) {
        if (!value.ownsDeepStorage()) {
            return;
        }
        // Moving a child out leaves null in its place, so the container can later be destroyed
        // without descending. Flags, numbers and texts hold no nested values and stay where they
        // are.
        auto take = [&work](Value& child) {
            if (child.kind() == Kind::array || child.kind() == Kind::object) {
                work.push_back(std::move(child));
            }
        };
        if (auto* a = std::get_if<std::shared_ptr<Array>>(&value.storage_)) {
            for (Value& child : **a) {
                take(child);
            }
        } else if (auto* o = std::get_if<std::shared_ptr<Object>>(&value.storage_)) {
            for (auto& [key, child] : **o) {
                take(child);
            }
        }
    };
    takeChildren(*this);
    while (!work.empty()) {
        // The entry is moved out before takeChildren runs, because that appends to the same
        // vector. When it dies at the end of the round it either drops one reference to shared
        // storage or holds no nested containers any more, so its destructor goes no deeper.
        Value next = std::move(work.back());
        work.pop_back();
        takeChildren(next);
    }
}

std::optional<bool> Value::boolean() const {
    if (auto* flag = std::get_if<bool>(&storage_)) {
        return *flag;
    }
    return std::nullopt;
}

std::optional<double> Value::number() const {
    if (auto* number = std::get_if<double>(&storage_)) {
        return *number;
    }
    return std::nullopt;
}

const Value::Array* Value::array() const {
    auto* a = std::get_if<std::shared_ptr<Array>>(&storage_);
    return a ? a->get() : nullptr;
}

const Value::Object* Value::object() const {
    auto* o = std::get_if<std::shared_ptr<Object>>(&storage_);
    return o ? o->get() : nullptr;
}

// The copy made for shared storage is one level deep: nested lists and objects remain shared until
// they are changed in turn. Fetch the reference again after the value has been copied, since a
// write through an older one would show in both. On any other kind std::get throws.
Value::Array& Value::mutableArray() {
    auto& shared = std::get<std::shared_ptr<Array>>(storage_);
    if (shared.use_count() > 1) {
        shared = std::make_shared<Array>(*shared);
    }
    return *shared;
}

Value::Object& Value::mutableObject() {
    auto& shared = std::get<std::shared_ptr<Object>>(storage_);
    if (shared.use_count() > 1) {
        shared = std::make_shared<Object>(*shared);
    }
    return *shared;
}

// The new value is taken by value, so an object can even be stored in itself: the argument shares
// the storage, mutableObject then splits off a copy, and no cycle arises.
void Value::setMember(std::string key, Value value) {
    if (kind() != Kind::object) {
        return;
    }
    Object& members = mutableObject();
    auto found = members.find(key);
    if (found != members.end()) {
        // Only the payload is replaced; the key keeps the spelling under which it was first
        // stored.
        found->second = std::move(value);
    } else {
        members.emplace(std::move(key), std::move(value));
    }
}

std::string Value::text() const {
    switch (kind()) {
    case Kind::boolean:
        return std::get<bool>(storage_) ? "true" : "false";
    case Kind::number:
        return numberText(std::get<double>(storage_));
    case Kind::string:
        return std::get<std::string>(storage_);
    default:
        return {};
    }
}

// Reads the sign separately and the digits as an unsigned magnitude, so the whole signed range can
// be checked without overflow. "+3" gives 3 and "007" gives 7, while "", "-", "--1" and "1.5" give
// nothing.
std::optional<long long> Value::listPosition(std::string_view key) {
    std::string_view digits = key;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned long long magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    constexpr auto maximum = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (negative) {
        if (magnitude > maximum + 1) {
            return std::nullopt;
        }
        // The smallest 64-bit integer has a magnitude one above the largest, so it cannot be
        // formed by negating a positive value and is returned directly.
        return magnitude == maximum + 1 ? std::numeric_limits<long long>::min()
                                        : -static_cast<long long>(magnitude);
    }
    if (magnitude > maximum) {
        return std::nullopt;
    }
    return static_cast<long long>(magnitude);
}

// The pointer leads into this value's storage, so it must not be used once that storage has been
// changed or released.
const Value* Value::find(std::string_view key) const {
    if (const Object* members = object()) {
        auto found = members->find(key);
        return found == members->end() ? nullptr : &found->second;
    }
    if (const Array* elements = array()) {
        if (textsEqual(key, "count")) {
            return nullptr;
        }
        if (textsEqual(key, "last")) {
            return elements->empty() ? nullptr : &elements->back();
        }
        // "1", "+1" and "01" all reach the second element. "-1" is a valid position but is turned
        // down here; it does not count from the end.
        auto position = listPosition(key);
        if (!position || *position < 0 ||
            static_cast<unsigned long long>(*position) >= elements->size()) {
            return nullptr;
        }
        return &(*elements)[static_cast<std::size_t>(*position)];
    }
    return nullptr;
}

Value Value::member(std::string_view key) const {
    // The size is computed only for lists. On an object, "count" is looked up like any other key.
    if (const Array* elements = array(); elements && textsEqual(key, "count")) {
        return Value(static_cast<double>(elements->size()));
    }
    const Value* found = find(key);
    return found ? *found : Value();
}

bool Value::isTruthy() const {
    switch (kind()) {
    case Kind::null:
        return false;
    case Kind::boolean:
        return std::get<bool>(storage_);
    case Kind::number:
        return std::get<double>(storage_) != 0; // NaN is true
    case Kind::string:
        return !std::get<std::string>(storage_).empty();
    case Kind::array:
        return !array()->empty();
    // Unlike an empty list or text, an empty object counts as true.
    case Kind::object:
        return true;
    }
    return false;
}

// Accepts a bare text as the id, or an object whose "id" is a text. An object without such an id
// gives nothing, whatever its other members are.
std::optional<Value::FocusArgument> Value::focusTarget() const {
    if (const std::string* id = string()) {
        return FocusArgument{*id, false};
    }
    if (const Object* members = object()) {
        auto idMember = members->find(std::string_view("id"));
        if (idMember == members->end() || !idMember->second.string()) {
            return std::nullopt;
        }
        auto agentMember = members->find(std::string_view("agent"));
        // A missing "agent", or one that is not a flag, counts as false, so the number 1 does not
        // ask for the agent.
        bool agent = agentMember != members->end() && agentMember->second.boolean().value_or(false);
        return FocusArgument{*idMember->second.string(), agent};
    }
    return std::nullopt;
}

// Compares pairs from a work list and stops at the first mismatch.
bool Value::operator==(const Value& other) const {
    std::vector<std::pair<const Value*, const Value*>> work{{this, &other}};
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->kind() != b->kind()) {
            return false;
        }
        switch (a->kind()) {
        case Kind::null:
            break;
        case Kind::boolean:
            if (*a->boolean() != *b->boolean()) {
                return false;
            }
            break;
        case Kind::number:
            // NaN differs from itself, so a value containing NaN is unequal even to its own copy;
            // a shortcut for shared storage would change that.
            if (!(*a->number() == *b->number())) {
                return false;
            }
            break;
        case Kind::string:
            if (!textsEqual(*a->string(), *b->string())) {
                return false;
            }
            break;
        case Kind::array: {
            const Array& x = *a->array();
            const Array& y = *b->array();
            if (x.size() != y.size()) {
                return false;
            }
            for (std::size_t i = 0; i < x.size(); ++i) {
                work.emplace_back(&x[i], &y[i]);
            }
            break;
        }
        case Kind::object: {
            const Object& x = *a->object();
            const Object& y = *b->object();
            if (x.size() != y.size()) {
                return false;
            }
            // Keys are unique within each object, so with equal sizes it is enough to find every
            // key of one in the other.
            for (const auto& [key, member] : x) {
                auto found = y.find(key);
                if (found == y.end()) {
                    return false;
                }
                work.emplace_back(&member, &found->second);
            }
            break;
        }
        }
    }
    return true;
}

std::size_t Value::hash() const {
    return hashValue(*this, 0);
}

Value Value::fromJson(const nlohmann::json& json) {
    return valueFromJson(json);
}

Value Value::fromJson(const nlohmann::ordered_json& json) {
    return valueFromJson(json);
}

Value Value::parseJson(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    // The depth is that of the enclosing lists and objects: 0 for the outermost one.
    auto bounded = [](int depth, Event event, nlohmann::json&) {
        // With the outermost container at depth 0, exactly maxJsonDepth levels are accepted and
        // the next one is refused while parsing is still under way.
        if ((event == Event::array_start || event == Event::object_start) &&
            static_cast<std::size_t>(depth) >= maxJsonDepth) {
            throw ValueNestingError("lists and objects nest deeper than " +
                                    std::to_string(maxJsonDepth) + " levels");
        }
        return true;
    };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text, bounded);
    } catch (const nlohmann::json::exception& error) {
        throw ValueJsonError("The data couldn't be read because it isn't valid JSON.");
    }
    return fromJson(json);
}

// Mirrors valueFromJson: flat makes scalars and empty shells, and the work list fills the shells.
// Texts are handed over unchanged, whereas jsonText repairs invalid UTF-8.
nlohmann::json Value::toJson() const {
    struct Pending {
        const Value* value;
        nlohmann::json* target;
    };
    auto flat = [](const Value& value) -> nlohmann::json {
        switch (value.kind()) {
        case Kind::null:
            return nullptr;
        case Kind::boolean:
            return *value.boolean();
        case Kind::number: {
            double number = *value.number();
            requireFinite(number);
            if (isIntegerForm(number)) {
                return static_cast<std::int64_t>(number);
            }
            return number;
        }
        case Kind::string:
            return *value.string();
        case Kind::array:
            return nlohmann::json::array();
        case Kind::object:
            return nlohmann::json::object();
        }
        return nullptr;
    };
    nlohmann::json result = flat(*this);
    std::vector<Pending> work{{this, &result}};
    while (!work.empty()) {
        Pending next = work.back();
        work.pop_back();
        if (const Array* elements = next.value->array()) {
            for (const Value& element : *elements) {
                next.target->push_back(flat(element));
            }
            // Addresses are taken only after all elements have been appended, because push_back
            // may move the earlier ones.
            for (std::size_t i = 0; i < elements->size(); ++i) {
                work.push_back({&(*elements)[i], &(*next.target)[i]});
            }
        } else if (const Object* members = next.value->object()) {
            for (const auto& [key, member] : *members) {
                nlohmann::json& slot = (*next.target)[key] = flat(member);
                work.push_back({&member, &slot});
            }
        }
    }
    return result;
}

// Keeps one frame for each open container, holding its place among the children, and writes one
// child per round. Only non-empty containers get a frame. The list [1,{}] gives [1,{}] in compact
// form; in pretty form 1 and {} each stand on their own line, indented by two spaces.
std::string Value::jsonText(bool pretty) const {
    struct Frame {
        const Value* value;
        std::size_t index = 0;
        Object::const_iterator member{};
    };
    std::string out;
    if (appendFlat(out, *this)) {
        return out;
    }
    auto open = [&out](const Value& value, std::vector<Frame>& frames) {
        out += value.kind() == Kind::array ? '[' : '{';
        Frame frame{&value};
        if (const Object* members = value.object()) {
            frame.member = members->begin();
        }
        frames.push_back(frame);
    };
    auto newline = [&out, pretty](std::size_t depth) {
        if (pretty) {
            out += '\n';
            out.append(depth * 2, ' ');
        }
    };
    std::vector<Frame> frames;
    open(*this, frames);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const Value* child = nullptr;
        bool first = false;
        if (const Array* elements = frame.value->array()) {
            if (frame.index < elements->size()) {
                first = frame.index == 0;
                child = &(*elements)[frame.index++];
            }
        } else {
            const Object* members = frame.value->object();
            if (frame.member != members->end()) {
                first = frame.member == members->begin();
                if (!first) {
                    out += ',';
                }
                newline(frames.size());
                appendJsonString(out, frame.member->first);
                out += pretty ? ": " : ":";
                child = &frame.member->second;
                ++frame.member;
            }
        }
        if (!child) {
            // The kind is read before the pop, which ends the life of the frame. The smaller stack
            // then gives the closing bracket the indentation of the line that opened the
            // container.
            bool isArray = frame.value->kind() == Kind::array;
            frames.pop_back();
            newline(frames.size());
            out += isArray ? ']' : '}';
            continue;
        }
        // Object members have had their comma and line break written before the key, so only list
        // elements need them here.
        if (frame.value->kind() == Kind::array) {
            if (!first) {
                out += ',';
            }
            newline(frames.size());
        }
        if (!appendFlat(out, *child)) {
            // Opening a child can reallocate the stack and leave the frame reference dangling, so
            // the place in the parent has to be advanced before this and nothing may use the frame
            // afterwards.
            open(*child, frames);
        }
    }
    return out;
}

// Takes the shortest scientific form from to_chars and, for middling magnitudes, moves the decimal
// point by hand. Such results always contain a point: 1e15, just past the integer form, prints as
// 1000000000000000.0.
std::string Value::numberText(double number) {
    if (isIntegerForm(number)) {
        char buffer[32];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
        std::string text(buffer, end.ptr);
        return text == "-0" ? "0" : text;
    }
    if (std::isnan(number)) {
        return "nan";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string scientific(buffer, end.ptr);
    double magnitude = std::fabs(number);
    // The lower bound is exclusive, so 0.0001 itself is still written in plain notation.
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {
        return scientific; // such as 1e-05 or 1.5e+16
    }
    // Plain decimal notation from the shortest digits and their exponent.
    std::string_view text = scientific;
    bool negative = text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign, so the plus in "e+02" has to go first.
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // The value is digits[0].digits[1...] times ten to the exponent.
    std::string whole;
    std::string fraction;
    // For 123.45 the scientific text is 1.2345e+02: the digits are 12345 and the exponent is 2, so
    // three digits go before the point and 45 after it.
    int pointAfter = exponent + 1; // digits before the decimal point
    if (pointAfter <= 0) {
        whole = "0";
        // For 0.00012, written 1.2e-04, the count is -3: three zeros go before the digits 12,
        // giving 0.00012.
        fraction = std::string(static_cast<std::size_t>(-pointAfter), '0') + digits;
    } else if (static_cast<std::size_t>(pointAfter) >= digits.size()) {
        // The digits run out before the point is reached, so zeros fill the remaining places and
        // the fraction stays empty until the default below.
        whole = digits + std::string(static_cast<std::size_t>(pointAfter) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(pointAfter));
        fraction = digits.substr(static_cast<std::size_t>(pointAfter));
    }
    if (fraction.empty()) {
        fraction = "0";
    }
    return (negative ? "-" : "") + whole + "." + fraction;
}

} // namespace quorvane
