#pragma once

#include "DeckEngine/Language/ReadyMadeKeys.h"
#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// Edits of the text of deck.json that keep every byte they do not change: comments, blank
// lines, quoting, key order, a byte-order mark and the line-break style. The text is scanned
// into a light tree of byte ranges, only as far as needed to know where each value starts and
// ends; whether the result is a good deck is for DeckFile::parse to say. Every failure throws
// a DeckFileError with one problem, the message alone.
class DeckFileText {
public:
    DeckFileText() = delete;

    struct Member;
    struct Element;

    // One scanned value: its kind and its byte range [start, end).
    struct Node {
        struct Object {
            std::vector<Member> members;
        };
        struct Array {
            std::vector<Element> elements;
        };
        // A quoted text, decoded.
        struct String {
            std::string text;
        };
        // A bare word: a number, true, false, null.
        struct Other {};
        using Kind = std::variant<Object, Array, String, Other>;

        Kind kind;
        std::size_t start = 0;
        std::size_t end = 0;
    };

    struct Member {
        // The name, decoded when quoted.
        std::string key;
        // The offset of the name's first byte (its opening quote when quoted).
        std::size_t start = 0;
        Node value;
    };

    struct Element {
        Node value;
        // The offset of the comma after the element, if one follows it.
        std::optional<std::size_t> comma;
    };

    // The bytes and the offset of the next scanning step; starts after a byte-order mark.
    struct Scanner {
        explicit Scanner(std::string_view bytes);
        std::string_view bytes;
        std::size_t offset = 0;
        std::size_t depth = 0;
        bool atEnd() const { return offset >= bytes.size(); }
    };

    // The key that shows the agents and tools elsewhere.
    static constexpr std::string_view elsewhereKey =
        "{ repeat: \"elsewhere\", use: \"workspace\" }";

    // The edits. Each takes the deck text and gives the edited text.
    static std::string setting(const DeckLayout& layout, std::string_view text);
    static std::string setting(DeckHaptics haptics, std::string_view text);
    // Sets the root's showElsewhere; turned on, also adds the elsewhere key to the home page
    // unless a page key repeats over "elsewhere" already. The text must parse with `keys`;
    // otherwise the deck's own DeckFileError is thrown.
    static std::string showingElsewhere(bool show, std::string_view text,
                                        const ReadyMadeKeys& keys);
    // Replaces the value of the root member `name`, or inserts the member before the first one.
    static std::string setSetting(std::string_view name, std::string_view valueText,
                                  std::string_view text);

    // Scanning steps.
    static Node parseValue(Scanner& scanner);
    static void skipBlanks(Scanner& scanner);
    static bool expect(Scanner& scanner, char byte);
    static std::string parseKey(Scanner& scanner);
    static std::string parseString(Scanner& scanner);

    // The members of an object node; another kind throws "<words> isn't an object".
    static const std::vector<Member>& members(const Node::Kind& kind, std::string_view words);
    // The value of the first member named `name`; none throws "the deck has no <name>".
    static const Node& memberValue(const std::vector<Member>& members, std::string_view name);
    // The names of an object's "repeat" path, or none.
    static std::optional<std::vector<std::string>> repeatPath(const Node::Kind& kind);
    // The spaces and tabs that open the line of `offset`.
    static std::string indentation(std::string_view bytes, std::size_t offset);
    // The end of the line after `offset` when only blanks and a line comment follow on it;
    // otherwise `offset` itself.
    static std::size_t lineEnd(std::string_view bytes, std::size_t offset);
};

} // namespace quorvane
