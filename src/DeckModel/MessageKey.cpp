#include "DeckModel/MessageKey.h"

#include "Json/JsonReading.h"

namespace quorvane::decoding {

std::string messageType(const nlohmann::json& object) {
    expectObject(object, "A message");
    return requiredString(object, messageKey::type);
}

} // namespace quorvane::decoding
