/*
 * Builds the text that key comparison uses, reserving its full length first.
 */
#include "AgentHooks/SessionKey.h"

namespace quorvane {

SessionKey::SessionKey(std::string_view agent, std::string_view id) {
    text_.reserve(agent.size() + 1 + id.size());
    text_.append(agent).append(1, '/').append(id);
}

} // namespace quorvane
