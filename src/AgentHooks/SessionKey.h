#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace quorvane {

// What an agent session is known by: its agent's display name and its session id, kept as
// the text "<agent>/<id>" that sessions.json stores them in. Keys are equal and ordered as
// that text is, so two keys of the same text are one session.
class SessionKey {
public:
    SessionKey(std::string_view agent, std::string_view id);

    // "<agent>/<id>".
    const std::string& text() const { return text_; }

    auto operator<=>(const SessionKey&) const = default;
    bool operator==(const SessionKey&) const = default;

private:
    std::string text_;
};

} // namespace quorvane
