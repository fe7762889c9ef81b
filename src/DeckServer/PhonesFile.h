#pragma once

#include "DeckServer/PairedPhones.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The text form of phones.json: one object whose member names are digest texts and whose
// values are {"id", "name", "paired"}, "paired" in seconds since 2001-01-01 00:00:00 UTC. A
// phone that breaks the form, a pairing date that the clock cannot hold included, makes the
// current form unreadable.
struct PhonesFile {
    PhonesFile() = delete;

    // The phones of the file by member name (a digest text, or a token in files of earlier
    // versions), from the current form or the earliest one (a token mapped to a name, given a
    // new id); none when the bytes are neither.
    static std::optional<std::map<std::string, PairedPhones::Phone>> decode(std::string_view bytes);

    // Compact text keyed by digest texts.
    static std::string encode(const std::map<PairedPhones::Digest, PairedPhones::Phone>& phones);

    static double secondsSinceReferenceDate(PairedPhones::Clock::time_point time);
    // None for a time that the clock cannot hold.
    static std::optional<PairedPhones::Clock::time_point>
    fromSecondsSinceReferenceDate(double seconds);
};

} // namespace quorvane
