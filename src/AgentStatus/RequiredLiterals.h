#pragma once

#include "AgentStatus/CaseIntoAscii.h"
#include "AgentStatus/TextSearch.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Texts that every match of a regular expression holds: a text that lacks them cannot match,
// so the expression need not run over it.
struct RequiredLiterals {
    // A piece of text that a match holds; when `caseless`, in any case (kept with ASCII letters
    // lower-cased).
    struct Literal {
        std::string text;
        bool caseless = false;
        // Its search, and for a caseless one the characters from outside ASCII that case-fold
        // into its letters, which the search does not see.
        Needle needle;
        CaseIntoAscii::Set foldingInto = 0;

        bool operator==(const Literal& other) const {
            return text == other.text && caseless == other.caseless;
        }
    };
    // Each factor holds the texts of which a match holds at least one; a match holds every
    // factor. None: anything may match.
    std::vector<std::vector<Literal>> factors;
};

// The literals of an ICU pattern (as compiled, with no options), found by reading the common
// part of its syntax; none where the pattern uses anything else.
RequiredLiterals requiredLiterals(std::string_view pattern);

} // namespace quorvane
