/*
 * Converts between the JSON text of the paired phones and maps of them. Reading parses the text
 * once, tries the current form on the whole object and falls back to the earliest form if any
 * member breaks it, so one result never mixes the two. Writing yields only the current form. Dates
 * pass both ways through one pair of conversions that move the epoch between 2001 and 1970.
 */
#include "DeckServer/PhonesFile.h"

#include "Platform/ClockTime.h"
#include "Platform/Uuid.h"

#include "Json/DecodingError.h"
#include "Json/JsonReading.h"
#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

using Phones = std::map<std::string, PairedPhones::Phone>;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDate = 978307200.0;

// A DecodingError from any member drops the phones gathered so far. An empty object gives an empty
// map rather than none, so decode doesn't go on to the earliest form.
std::optional<Phones> currentForm(const nlohmann::json& root) {
    Phones phones;
    try {
        for (const auto& [name, value] : root.items()) {
            decoding::expectObject(value, "A phone");
            PairedPhones::Phone phone{decoding::requiredString(value, "id"),
                                      decoding::requiredString(value, "name"), std::nullopt};
            const auto* paired = decoding::member(value, "paired");
            // A missing "paired" and a null one both leave the date unset.
            if (paired != nullptr && !paired->is_null()) {
                phone.paired =
                    PhonesFile::fromSecondsSinceReferenceDate(decoding::number(*paired, "paired"));
                if (!phone.paired) {
                    throw DecodingError(DecodingError::Kind::dataCorrupted,
                                        "A phone's \"paired\" is a date out of range.");
                }
            }
            phones.emplace(name, std::move(phone));
        }
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return phones;
}

// This form stores no ids, so each decode makes them anew; they last only if the result is kept.
std::optional<Phones> earliestForm(const nlohmann::json& root) {
    Phones phones;
    for (const auto& [token, value] : root.items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        phones.emplace(token,
                       PairedPhones::Phone{makeUuid(), value.get<std::string>(), std::nullopt});
    }
    return phones;
}

} // namespace

std::optional<Phones> PhonesFile::decode(std::string_view bytes) {
    // The false turns off exceptions: malformed text comes back as a discarded value.
    auto root = nlohmann::json::parse(bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    if (auto phones = currentForm(root)) {
        return phones;
    }
    return earliestForm(root);
}

std::string PhonesFile::encode(const std::map<PairedPhones::Digest, PairedPhones::Phone>& phones) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto& [digest, phone] : phones) {
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        value["id"] = phone.id;
        value["name"] = phone.name;
        if (phone.paired) {
            value["paired"] = secondsSinceReferenceDate(*phone.paired);
        }
        root[PairedPhones::digestText(digest)] = std::move(value);
    }
    // -1 puts everything on one line. The replace handler writes U+FFFD for invalid UTF-8, say in
    // a name, where the default handler would throw.
    return root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

double PhonesFile::secondsSinceReferenceDate(PairedPhones::Clock::time_point time) {
    // A time 978307260 seconds after 1970 gives 60.0.
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceDate;
}

std::optional<PairedPhones::Clock::time_point>
PhonesFile::fromSecondsSinceReferenceDate(double seconds) {
    return clockTime(std::chrono::duration<double>(seconds + referenceDate));
}

} // namespace quorvane
