// Decoding the snapshot script's output.
#include "Adapters/Rex/RexAdapter.h"
#include "Process/Command.h"
#include "Workspaces/ToolWorkspace.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using nlohmann::json;

// `where` is the path to the offending value, such as snapshot.sessions[0].windows[2]. Being
// noreturn lets pid() end in a call to this without a return value.
[[noreturn]] void misfit(const std::string& where, const std::string& problem) {
    throw Command::Failure("Rex's snapshot does not fit: " + where + " " + problem);
}

// The member, or none when it is absent or null.
const json* member(const json& object, const char* key) {
    // The pointer leads into `object`, so it is good only while the parsed document lives
    // unchanged.
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// An absent or null member gives none, while an empty text is kept as a present value. Callers
// that treat the two alike must test for both.
std::optional<std::string> text(const json& object, const char* key, const std::string& where) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        misfit(where + "." + key, "is not a text");
    }
    return value->get<std::string>();
}

// Unlike the other texts an id is required, because windows, blocks and sessions are matched by it
// later. Only an absent or null id fails here; an empty text passes.
std::string id(const json& object, const std::string& where) {
    auto value = text(object, "id", where);
    if (!value) {
        misfit(where, "has no \"id\"");
    }
    return *value;
}

std::optional<std::int32_t> pid(const json& object, const std::string& where) {
    const json* value = member(object, "pid");
    if (value == nullptr) {
        return std::nullopt;
    }
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // The parser stores numbers without a minus sign as unsigned and negative ones as signed, so
    // each kind has its own range test. 4000000000 is unsigned and above 2147483647, so it fails
    // here, is kept out of the signed test, and ends in misfit. -5 takes the signed branch, and
    // 12.0 is a float that fits neither.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::uint64_t(high)) {
        return static_cast<std::int32_t>(value->get<std::uint64_t>());
    }
    if (value->is_number_integer() && !value->is_number_unsigned() &&
        value->get<std::int64_t>() >= low && value->get<std::int64_t>() <= high) {
        return static_cast<std::int32_t>(value->get<std::int64_t>());
    }
    misfit(where + ".pid", "is not a 32-bit integer");
}

// The objects of a list member, each decoded by `decode` with its place.
template <class T, class Decode>
std::vector<T> list(const json& object, const char* key, const std::string& where, Decode decode) {
    // An absent or null list counts as empty. One bad item is enough to fail the whole snapshot,
    // since misfit throws through every level of nesting.
    std::vector<T> out;
    const json* value = member(object, key);
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        misfit(where + "." + key, "is not a list");
    }
    for (std::size_t at = 0; at < value->size(); ++at) {
        // The place grows with the nesting, so a bad pid deep down is reported as, for example,
        // snapshot.sessions[0].windows[2].panes[1].pid.
        std::string place = where + "." + key + "[" + std::to_string(at) + "]";
        const json& item = (*value)[at];
        if (!item.is_object()) {
            misfit(place, "is not an object");
        }
        out.push_back(decode(item, place));
    }
    return out;
}

RexAdapter::Snapshot::Pane pane(const json& object, const std::string& where) {
    RexAdapter::Snapshot::Pane pane;
    pane.id = id(object, where);
    pane.pid = pid(object, where);
    pane.program = text(object, "program", where);
    pane.title = text(object, "title", where);
    pane.cwd = text(object, "cwd", where);
    pane.screen = text(object, "screen", where);
    pane.records = list<StatusRecord>(object, "records", where,
                                      [](const json& record, const std::string& place) {
                                          // The JSON library's exceptions are turned into a misfit
                                          // here, so that a bad record surfaces as a
                                          // Command::Failure with its place, like other
                                          // mismatches.
                                          try {
                                              return statusRecordFromJson(record);
                                          } catch (const json::exception&) {
                                              misfit(place, "is not a status record");
                                          }
                                      });
    return pane;
}

RexAdapter::Snapshot::Window window(const json& object, const std::string& where) {
    // Braced initialisers run in the order written, so a missing id is reported before problems in
    // the window's other members.
    return {.id = id(object, where),
            .label = text(object, "label", where),
            .zoomed = text(object, "zoomed", where),
            .focused = text(object, "focused", where),
            .panes = list<RexAdapter::Snapshot::Pane>(object, "panes", where, pane)};
}

RexAdapter::Snapshot::Session session(const json& object, const std::string& where) {
    return {.id = id(object, where),
            .active = text(object, "active", where),
            .windows = list<RexAdapter::Snapshot::Window>(object, "windows", where, window)};
}

RexAdapter::Snapshot::App app(const json& object, const std::string& where) {
    RexAdapter::Snapshot::App app{.id = id(object, where), .pid = pid(object, where)};
    // The sessions of an app are plain texts, so list(), which accepts only objects, cannot read
    // them.
    if (const json* sessions = member(object, "sessions")) {
        if (!sessions->is_array()) {
            misfit(where + ".sessions", "is not a list");
        }
        for (const auto& session : *sessions) {
            if (!session.is_string()) {
                misfit(where + ".sessions", "holds something other than texts");
            }
            app.sessions.push_back(session.get<std::string>());
        }
    }
    return app;
}

} // namespace

bool RexAdapter::Snapshot::Pane::reportsStatus() const {
    // One matching record is enough. Records with an id are passed over whatever their state.
    // workspaces() uses the answer to pick the block that gives a window its topic.
    for (const auto& record : records) {
        if (!record.id && recordStatus(record.state)) {
            return true;
        }
    }
    return false;
}

RexAdapter::Snapshot RexAdapter::Snapshot::decode(std::string_view output) {
    json document;
    try {
        document = json::parse(output);
    } catch (const json::parse_error& error) {
        std::string what = error.what();
        if (auto end = what.find("] ");
            what.starts_with("[json.exception") && end != std::string::npos) {
            what.erase(0, end + 2);
        }
        throw Command::Failure("Rex's snapshot is not JSON: " + what);
    }
    // Texts such as [] or null are valid JSON and get past the parser, so the kind of the top
    // value is tested here.
    if (!document.is_object()) {
        misfit("the snapshot", "is not an object");
    }
    // Both lists may be missing: "{}" decodes to a snapshot with no sessions and no apps.
    return {.sessions = list<Session>(document, "sessions", "snapshot", session),
            .apps = list<App>(document, "apps", "snapshot", app)};
}

} // namespace quorvane
