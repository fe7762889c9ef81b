#include "AgentStatus/RequiredLiterals.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unicode/utf8.h>

namespace quorvane {

namespace {

using Literal = RequiredLiterals::Literal;
using Factor = std::vector<Literal>;

// More alternatives than this are not worth looking for.
constexpr std::size_t maxAlternatives = 16;
// A sequence's texts are joined while they stay this few; past that, fewer and shorter texts
// are cheaper to look for than many long ones.
constexpr std::size_t maxJoined = 4;

// What a piece of a pattern matches.
struct Piece {
    // Every text that the piece can match (or more), where they are few.
    std::optional<std::vector<Literal>> exact;
    // Otherwise, what every match holds.
    std::vector<Factor> factors;
};

Piece exactly(std::vector<Literal> texts) {
    return Piece{std::move(texts), {}};
}

// A piece that matches nothing but the empty text, as an anchor does.
Piece emptyText() {
    return exactly({Literal{}});
}

// A piece that may match anything.
Piece anyText() {
    return Piece{};
}

// Thrown where the pattern uses syntax that is not read here.
struct Unsupported {};

void lowerAscii(std::string& text) {
    for (char& c : text) {
        c = asciiLower(c);
    }
}

bool holdsEmpty(const std::vector<Literal>& texts) {
    return std::any_of(texts.begin(), texts.end(),
                       [](const Literal& literal) { return literal.text.empty(); });
}

// Adds what a piece of a sequence requires to the sequence's factors.
void addFactors(const Piece& piece, std::vector<Factor>& factors) {
    if (!piece.exact) {
        factors.insert(factors.end(), piece.factors.begin(), piece.factors.end());
    } else if (!holdsEmpty(*piece.exact)) {
        factors.push_back(*piece.exact);
    }
}

std::vector<Literal> concatenated(const std::vector<Literal>& heads,
                                  const std::vector<Literal>& tails) {
    std::vector<Literal> out;
    for (const Literal& head : heads) {
        for (const Literal& tail : tails) {
            Literal joined{.text = head.text + tail.text,
                           .caseless = head.caseless || tail.caseless,
                           .needle = {},
                           .foldingInto = 0};
            if (joined.caseless) {
                lowerAscii(joined.text);
            }
            out.push_back(std::move(joined));
        }
    }
    return out;
}

// The length of the shortest literal: the longer, the rarer the factor.
std::size_t strength(const Factor& factor) {
    std::size_t shortest = std::string::npos;
    for (const Literal& literal : factor) {
        shortest = std::min(shortest, literal.text.size());
    }
    return shortest;
}

// A recursive-descent reader of the pattern, from the top: alternatives, sequences, quantified
// atoms. Whether letters match in any case is passed down from "(?i:...)" groups; a "(?i)" is
// taken to hold to the end of the pattern, which finds a literal wherever the group it stands in
// could let it match.
class PatternReader {
public:
    explicit PatternReader(std::string_view pattern) : pattern_(pattern) {}

    Piece whole() {
        Piece piece = alternatives(false);
        if (!atEnd()) {
            throw Unsupported{};
        }
        return piece;
    }

private:
    std::string_view pattern_;
    std::size_t at_ = 0;
    bool caselessFromHere_ = false;

    bool atEnd() const { return at_ >= pattern_.size(); }
    char next() const { return pattern_[at_]; }
    bool take(char c) {
        if (!atEnd() && next() == c) {
            ++at_;
            return true;
        }
        return false;
    }
    char takeAny() {
        if (atEnd()) {
            throw Unsupported{};
        }
        return pattern_[at_++];
    }
    void skipPast(char c) {
        while (takeAny() != c) {
        }
    }

    // Alternatives up to the end of the enclosing group.
    Piece alternatives(bool caseless) {
        std::vector<Piece> branches{sequence(caseless)};
        while (take('|')) {
            branches.push_back(sequence(caseless));
        }
        return branches.size() == 1 ? branches.front() : eitherOf(branches);
    }

    static Piece eitherOf(const std::vector<Piece>& branches) {
        std::vector<Literal> all;
        bool exact = true;
        for (const Piece& branch : branches) {
            if (!branch.exact) {
                exact = false;
                break;
            }
            all.insert(all.end(), branch.exact->begin(), branch.exact->end());
        }
        if (exact && all.size() <= maxAlternatives) {
            return exactly(std::move(all));
        }
        // Each branch gives its strongest factor; a match holds one of them.
        Factor any;
        for (const Piece& branch : branches) {
            std::vector<Factor> factors;
            addFactors(branch, factors);
            if (factors.empty()) {
                return anyText();
            }
            const Factor& best = *std::max_element(
                factors.begin(), factors.end(),
                [](const Factor& a, const Factor& b) { return strength(a) < strength(b); });
            any.insert(any.end(), best.begin(), best.end());
        }
        if (any.size() > maxAlternatives) {
            return anyText();
        }
        return Piece{std::nullopt, {std::move(any)}};
    }

    Piece sequence(bool caseless) {
        std::vector<Literal> run{Literal{}};
        bool exact = true;
        std::vector<Factor> factors;
        while (!atEnd() && next() != '|' && next() != ')') {
            Piece item = quantified(atom(caseless));
            if (item.exact && (run.size() == 1 || run.size() * item.exact->size() <= maxJoined)) {
                run = concatenated(run, *item.exact);
                continue;
            }
            exact = false;
            addFactors(exactly(std::move(run)), factors);
            if (item.exact) {
                run = std::move(*item.exact);
            } else {
                addFactors(item, factors);
                run = {Literal{}};
            }
        }
        if (exact) {
            return exactly(std::move(run));
        }
        addFactors(exactly(std::move(run)), factors);
        return Piece{std::nullopt, std::move(factors)};
    }

    std::size_t number() {
        std::size_t value = 0;
        bool any = false;
        while (!atEnd() && next() >= '0' && next() <= '9') {
            value =
                std::min<std::size_t>(value * 10 + static_cast<std::size_t>(next() - '0'), 1000000);
            ++at_;
            any = true;
        }
        if (!any) {
            throw Unsupported{};
        }
        return value;
    }

    Piece quantified(Piece atom) {
        constexpr std::size_t unbounded = std::string::npos;
        std::size_t min = 1, max = 1;
        if (take('?')) {
            min = 0;
        } else if (take('*')) {
            min = 0;
            max = unbounded;
        } else if (take('+')) {
            max = unbounded;
        } else if (take('{')) {
            min = max = number();
            if (take(',')) {
                max = !atEnd() && next() == '}' ? unbounded : number();
            }
            if (!take('}')) {
                throw Unsupported{};
            }
        } else {
            return atom;
        }
        // Lazy and possessive forms match no other texts.
        if (!take('?')) {
            take('+');
        }
        if (max == 0) {
            return emptyText();
        }
        if (max == 1) {
            if (min == 1) {
                return atom;
            }
            if (atom.exact && atom.exact->size() < maxAlternatives) {
                atom.exact->push_back(Literal{});
                return atom;
            }
            return anyText();
        }
        if (min == 0) {
            return anyText();
        }
        Piece repeated;
        addFactors(atom, repeated.factors);
        return repeated;
    }

    Piece atom(bool caseless) {
        switch (next()) {
        case '.':
            ++at_;
            return anyText();
        case '^':
        case '$':
            ++at_;
            return emptyText();
        case '[':
            return characterClass(caseless);
        case '(':
            return group(caseless);
        case '\\':
            return escape(caseless);
        case '?':
        case '*':
        case '+':
        case '{':
        case '}':
        case ']':
            throw Unsupported{};
        default:
            return character(caseless);
        }
    }

    // One character, as written.
    Piece character(bool caseless) {
        if (atEnd()) {
            throw Unsupported{};
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern_.data());
        const auto length = static_cast<std::int32_t>(pattern_.size());
        auto i = static_cast<std::int32_t>(at_);
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || c == 0xFFFD) {
            throw Unsupported{};
        }
        std::string_view text = pattern_.substr(at_, static_cast<std::size_t>(i) - at_);
        at_ = static_cast<std::size_t>(i);
        return literal(text, c, caseless);
    }

    Piece literal(std::string_view text, UChar32 c, bool caseless) const {
        caseless = caseless || caselessFromHere_;
        // In any case, a character beyond ASCII may match others of other lengths.
        if (caseless && c >= 0x80) {
            return anyText();
        }
        Literal out{
            .text = std::string(text), .caseless = caseless, .needle = {}, .foldingInto = 0};
        if (caseless) {
            lowerAscii(out.text);
        }
        return exactly({std::move(out)});
    }

    Piece escape(bool caseless) {
        ++at_;
        const char c = takeAny();
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && !std::isalnum(u)) {
            return literal(std::string_view(&c, 1), u, caseless);
        }
        switch (c) {
        case 'b':
        case 'B':
        case 'A':
        case 'z':
        case 'Z':
        case 'G':
            return emptyText();
        case 'd':
        case 'D':
        case 's':
        case 'S':
        case 'w':
        case 'W':
        case 'h':
        case 'H':
        case 'v':
        case 'V':
        case 'R':
        case 'X':
            return anyText();
        case 'p':
        case 'P':
            if (take('{')) {
                skipPast('}');
            } else {
                takeAny();
            }
            return anyText();
        case 'N':
        case 'x':
            if (!take('{')) {
                throw Unsupported{};
            }
            skipPast('}');
            return anyText();
        case 't':
            return literal("\t", '\t', caseless);
        case 'n':
            return literal("\n", '\n', caseless);
        case 'r':
            return literal("\r", '\r', caseless);
        case 'f':
            return literal("\f", '\f', caseless);
        default:
            throw Unsupported{};
        }
    }

    Piece group(bool caseless) {
        ++at_;
        Piece content;
        if (!take('?')) {
            content = alternatives(caseless);
        } else if (take(':') || take('>')) {
            content = alternatives(caseless);
        } else if (take('=') || take('!')) {
            // A look-around takes no text.
            alternatives(caseless);
            content = emptyText();
        } else if (take('<')) {
            if (take('=') || take('!')) {
                alternatives(caseless);
                content = emptyText();
            } else {
                while (!atEnd() && std::isalnum(static_cast<unsigned char>(next()))) {
                    ++at_;
                }
                if (!take('>')) {
                    throw Unsupported{};
                }
                content = alternatives(caseless);
            }
        } else if (take('#')) {
            skipPast(')');
            return emptyText();
        } else {
            return flags(caseless);
        }
        if (!take(')')) {
            throw Unsupported{};
        }
        return content;
    }

    // "(?flags)" or "(?flags:...)". A flag turned off is taken as still on: a literal looked
    // for in any case is found wherever it is found in its own case.
    Piece flags(bool caseless) {
        bool on = true, setsCaseless = false;
        while (!atEnd() && next() != ':' && next() != ')') {
            switch (takeAny()) {
            case '-':
                on = false;
                break;
            case 'i':
                setsCaseless = setsCaseless || on;
                break;
            case 'm':
            case 's':
            case 'w':
            case 'd':
                break;
            default:
                // Among them, free spacing changes what every other character means.
                throw Unsupported{};
            }
        }
        if (take(')')) {
            caselessFromHere_ = caselessFromHere_ || setsCaseless;
            return emptyText();
        }
        if (!take(':')) {
            throw Unsupported{};
        }
        Piece content = alternatives(caseless || setsCaseless);
        if (!take(')')) {
            throw Unsupported{};
        }
        return content;
    }

    // A set of plain characters stands for its members; any other set for anything.
    Piece characterClass(bool caseless) {
        ++at_;
        bool plain = !caseless && !caselessFromHere_ && !take('^');
        if (!atEnd() && next() == ']') {
            throw Unsupported{};
        }
        std::vector<Literal> members;
        int depth = 1;
        while (depth > 0) {
            if (atEnd()) {
                throw Unsupported{};
            }
            const char c = next();
            if (c == '\\') {
                plain = false;
                ++at_;
                const char e = takeAny();
                if ((e == 'p' || e == 'P' || e == 'N' || e == 'x') && take('{')) {
                    skipPast('}');
                }
                continue;
            }
            if (c == '[') {
                plain = false;
                ++depth;
                ++at_;
                continue;
            }
            if (c == ']') {
                --depth;
                ++at_;
                continue;
            }
            Piece member = character(false);
            if (std::strchr("-&:$^{} ", c) != nullptr) {
                plain = false;
            } else if (plain) {
                members.push_back(member.exact->front());
            }
        }
        if (!plain || members.empty() || members.size() > maxAlternatives) {
            return anyText();
        }
        return exactly(std::move(members));
    }
};

} // namespace

RequiredLiterals requiredLiterals(std::string_view pattern) {
    RequiredLiterals out;
    try {
        addFactors(PatternReader(pattern).whole(), out.factors);
    } catch (const Unsupported&) {
        return {};
    }
    // A factor of one-byte texts turns down almost nothing.
    if (out.factors.size() > 1) {
        std::erase_if(out.factors, [](const Factor& factor) { return strength(factor) < 2; });
    }
    // The cheapest to look for and the likeliest to be missing first: few and long texts.
    std::stable_sort(out.factors.begin(), out.factors.end(), [](const Factor& a, const Factor& b) {
        return a.size() * strength(b) < b.size() * strength(a);
    });
    for (Factor& factor : out.factors) {
        for (Literal& literal : factor) {
            if (literal.caseless) {
                literal.foldingInto = CaseIntoAscii::table().foldingInto(literal.text);
                // Without letters, and with nothing folding into it, it is found byte for byte.
                literal.caseless = literal.foldingInto != 0 ||
                                   std::any_of(literal.text.begin(), literal.text.end(),
                                               [](char c) { return c >= 'a' && c <= 'z'; });
            }
            literal.needle = Needle(literal.text, literal.caseless);
        }
    }
    return out;
}

} // namespace quorvane
