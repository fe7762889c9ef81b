#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The plugin id of a tool's display name: the words lower camel-cased ("cmux Nightly" gives
// "cmuxNightly", "Rex" gives "rex"); an empty or blank name gives an empty id.
std::string pluginIDFromName(std::string_view name);

} // namespace quorvane
