/*
 * Edits the deck's text in place, so that comments, spacing and quoting outside the edit survive.
 * A small scanner turns the text into nodes that record byte offsets, and the setters use these to
 * replace a value or insert a new one. The scanner is looser than the JSON5 reader and keeps no
 * numbers or literals, only where they stand. Offsets belong to the exact text that was scanned,
 * so after an edit the result has to be scanned again before the next one.
 */
#include "DeckEngine/Language/DeckFileText.h"

#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/DeckFileError.h"
#include "DeckEngine/Language/Expression.h"
#include "Json5/Json5Reader.h"
#include "Json5/Json5Syntax.h"
#include "Text/Utf8.h"

#include <algorithm>

namespace quorvane {

namespace {

// Being noreturn, it lets functions that give a value, such as commaAfterItem, end with this call.
[[noreturn]] void fail(const std::string& message) {
    throw DeckFileError({message});
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The pair is looked for first, because a text with CR LF also contains a lone CR by the second
// test. In a text with mixed breaks a single CR LF is enough to choose that style.
std::string lineBreakStyle(std::string_view text) {
    if (text.find("\r\n") != std::string_view::npos) {
        return "\r\n";
    }
    if (text.find('\r') != std::string_view::npos) {
        return "\r";
    }
    return "\n";
}

std::size_t lineStart(std::string_view bytes, std::size_t offset) {
    std::size_t i = std::min(offset, bytes.size());
    while (i > 0 && bytes[i - 1] != '\n' && bytes[i - 1] != '\r') {
        --i;
    }
    return i;
}

// The bytes up to the first of `stops` or a blank.
std::string_view bareRun(DeckFileText::Scanner& scanner, std::string_view stops) {
    std::size_t start = scanner.offset;
    while (!scanner.atEnd() &&
           stops.find(scanner.bytes[scanner.offset]) == std::string_view::npos &&
           json5::whiteSpaceLength(scanner.bytes, scanner.offset) == 0) {
        ++scanner.offset;
    }
    return scanner.bytes.substr(start, scanner.offset - start);
}

// A bare name with \u escapes reads as the JSON5 reader reads it.
std::string decodeBareName(std::string_view raw) {
    if (raw.find('\\') != std::string_view::npos) {
        try {
            std::string object = "{" + std::string(raw) + ":0}";
            Json5Value value = parseJson5(object);
            if (const auto* members = value.ifObject(); members && members->size() == 1) {
                return members->front().key;
            }
        } catch (const Json5Error&) {
        }
    }
    return text::repairUtf8(raw);
}

// Inside an object or list, where a member or element or the closing byte is due: steps over
// `close` and gives true, or gives false before anything else.
bool closesHere(DeckFileText::Scanner& scanner, char close) {
    // Since this runs again after each comma, it accepts a trailing comma as well as an empty
    // object or list.
    DeckFileText::skipBlanks(scanner);
    if (scanner.atEnd()) {
        fail("the deck ends early");
    }
    if (scanner.bytes[scanner.offset] != close) {
        return false;
    }
    ++scanner.offset;
    return true;
}

// After a member's or an element's value: steps over a comma and gives its offset, or over
// `close` and gives none; anything else throws `message`.
std::optional<std::size_t> commaAfterItem(DeckFileText::Scanner& scanner, char close,
                                          const char* message) {
    DeckFileText::skipBlanks(scanner);
    if (!scanner.atEnd() && scanner.bytes[scanner.offset] == ',') {
        // Gives the comma's own offset while the scanner moves past it. showingElsewhere needs
        // that offset to insert after a trailing comma.
        return scanner.offset++;
    }
    if (DeckFileText::expect(scanner, close)) {
        return std::nullopt;
    }
    fail(message);
}

struct Insertion {
    std::size_t offset;
    std::string text;
};

// Applies insertions (at distinct offsets) to `text`.
std::string inserting(std::string_view text, std::vector<Insertion> insertions) {
    // Offsets refer to the text before any insertion, so going through them in rising order copies
    // each stretch once and needs no shifting. Two equal offsets would have no certain order,
    // because the sort isn't stable.
    std::sort(insertions.begin(), insertions.end(),
              [](const Insertion& a, const Insertion& b) { return a.offset < b.offset; });
    std::string out;
    std::size_t at = 0;
    for (const auto& insertion : insertions) {
        out.append(text.substr(at, insertion.offset - at));
        out += insertion.text;
        at = insertion.offset;
    }
    out.append(text.substr(at));
    return text::repairUtf8(out);
}

// The range is half open: the byte at `end` is kept.
std::string replacing(std::string_view text, std::size_t start, std::size_t end,
                      std::string_view replacement) {
    std::string out;
    out.reserve(text.size() + replacement.size());
    out.append(text.substr(0, start));
    out.append(replacement);
    out.append(text.substr(end));
    return text::repairUtf8(out);
}

bool isWorkspaceUse(const DeckFileText::Member& member) {
    if (member.key != "use") {
        return false;
    }
    const auto* text = std::get_if<DeckFileText::Node::String>(&member.value.kind);
    return text != nullptr && text->text == "workspace";
}

// The key { repeat: agents.workspaces, use: "workspace" }, in either order and any quoting.
bool isAgentWorkspacesKey(const DeckFileText::Node& node) {
    const auto* object = std::get_if<DeckFileText::Node::Object>(&node.kind);
    if (object == nullptr || object->members.size() != 2) {
        return false;
    }
    const auto& members = object->members;
    // If the first member isn't `use`, the second is taken and isWorkspaceUse tests its key. With
    // exactly two members, a match here leaves only the other one to supply the repeat.
    const auto& use = members[0].key == "use" ? members[0] : members[1];
    if (!isWorkspaceUse(use)) {
        return false;
    }
    auto path = DeckFileText::repeatPath(node.kind);
    return path && *path == std::vector<std::string>{"agents", "workspaces"};
}

} // namespace

DeckFileText::Scanner::Scanner(std::string_view bytes) : bytes(bytes) {
    // The mark is stepped over, not cut off, so offsets still count from the start of the full
    // text and an edit keeps the mark.
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark) {
        offset = byteOrderMark.size();
    }
}

void DeckFileText::skipBlanks(Scanner& scanner) {
    const auto bytes = scanner.bytes;
    while (!scanner.atEnd()) {
        std::size_t at = scanner.offset;
        if (std::size_t length = json5::whiteSpaceLength(bytes, at)) {
            scanner.offset += length;
            continue;
        }
        // A slash that starts no comment is left in place for the caller to refuse.
        if (bytes[at] != '/' || at + 1 >= bytes.size()) {
            return;
        }
        if (bytes[at + 1] == '/') {
            scanner.offset = at + 2;
            while (!scanner.atEnd() && json5::lineTerminatorLength(bytes, scanner.offset) == 0) {
                ++scanner.offset;
            }
            continue;
        }
        if (bytes[at + 1] == '*') {
            std::size_t close = bytes.find("*/", at + 2);
            if (close == std::string_view::npos) {
                fail("a comment has no end");
            }
            scanner.offset = close + 2;
            continue;
        }
        return;
    }
}

// Steps over the byte only on a match; otherwise the offset stays, and the caller can try
// something else. The end of the text throws.
bool DeckFileText::expect(Scanner& scanner, char byte) {
    if (scanner.atEnd()) {
        fail("the deck ends early");
    }
    if (scanner.bytes[scanner.offset] == byte) {
        ++scanner.offset;
        return true;
    }
    return false;
}

// The scanner must be on the opening quote, and that same kind of quote has to close the string.
std::string DeckFileText::parseString(Scanner& scanner) {
    const auto bytes = scanner.bytes;
    std::size_t open = scanner.offset;
    char quote = bytes[open];
    std::size_t i = open + 1;
    while (i < bytes.size() && bytes[i] != quote) {
        // A backslash takes the next byte with it, so an escaped quote doesn't end the string. If
        // the backslash is the last byte, the index passes the end and the test below still
        // catches it.
        i += bytes[i] == '\\' ? 2 : 1;
    }
    if (i >= bytes.size()) {
        fail("a string has no closing quote");
    }
    scanner.offset = i + 1;
    std::string_view quoted = bytes.substr(open, i + 1 - open);
    // The JSON5 reader decodes the escapes, so the text compares equal to what the model would
    // hold. If it refuses the string, the bytes between the quotes are used as they are.
    try {
        Json5Value value = parseJson5(quoted);
        if (const auto* text = value.ifString()) {
            return *text;
        }
    } catch (const Json5Error&) {
    }
    return text::repairUtf8(quoted.substr(1, quoted.size() - 2));
}

std::string DeckFileText::parseKey(Scanner& scanner) {
    if (scanner.atEnd()) {
        fail("the deck ends early");
    }
    char c = scanner.bytes[scanner.offset];
    if (c == '"' || c == '\'') {
        return parseString(scanner);
    }
    // Stopping at a slash keeps a comment that directly follows the name out of it.
    return decodeBareName(bareRun(scanner, ":/"));
}

DeckFileText::Node DeckFileText::parseValue(Scanner& scanner) {
    skipBlanks(scanner);
    if (scanner.atEnd()) {
        fail("the deck ends early");
    }
    const auto bytes = scanner.bytes;
    Node node;
    node.start = scanner.offset;
    char c = bytes[scanner.offset];
    if (c == '{' || c == '[') {
        // Depth rises with each opening bracket and falls once its value is complete, so it counts
        // nesting, not the total of lists. The limit is the reader's default and also bounds this
        // function's recursion.
        if (++scanner.depth > Json5Options{}.maxDepth) {
            fail("lists and objects nest deeper than " + std::to_string(Json5Options{}.maxDepth) +
                 " levels");
        }
    }
    if (c == '{') {
        Node::Object object;
        ++scanner.offset;
        while (!closesHere(scanner, '}')) {
            Member member;
            member.start = scanner.offset;
            member.key = parseKey(scanner);
            skipBlanks(scanner);
            if (scanner.atEnd() || bytes[scanner.offset] != ':') {
                fail("a setting needs a colon");
            }
            ++scanner.offset;
            member.value = parseValue(scanner);
            object.members.push_back(std::move(member));
            // The closing brace has been stepped over when this breaks, just as when closesHere
            // ends the loop, so both ways out leave the scanner behind the object.
            if (!commaAfterItem(scanner, '}', "settings need commas between them")) {
                break;
            }
        }
        node.kind = std::move(object);
        --scanner.depth;
    } else if (c == '[') {
        Node::Array array;
        ++scanner.offset;
        while (!closesHere(scanner, ']')) {
            Element element;
            element.value = parseValue(scanner);
            element.comma = commaAfterItem(scanner, ']', "a list needs commas between its values");
            // Read before the element is moved into the list.
            bool more = element.comma.has_value();
            array.elements.push_back(std::move(element));
            if (!more) {
                break;
            }
        }
        node.kind = std::move(array);
        --scanner.depth;
    } else if (c == '"' || c == '\'') {
        node.kind = Node::String{parseString(scanner)};
    } else {
        // Numbers, booleans and null end up here. Their text isn't interpreted, only required not
        // to be empty.
        if (bareRun(scanner, ",}]/").empty()) {
            fail("a value is missing");
        }
        node.kind = Node::Other{};
    }
    // The end lies right after the value's last byte, so blanks and comments that follow are
    // outside the range an edit replaces.
    node.end = scanner.offset;
    return node;
}

// The result refers into `kind`, so the node has to outlive it.
const std::vector<DeckFileText::Member>& DeckFileText::members(const Node::Kind& kind,
                                                               std::string_view words) {
    const auto* object = std::get_if<Node::Object>(&kind);
    if (object == nullptr) {
        fail(std::string(words) + " isn't an object");
    }
    return object->members;
}

const DeckFileText::Node& DeckFileText::memberValue(const std::vector<Member>& members,
                                                    std::string_view name) {
    for (const auto& member : members) {
        if (member.key == name) {
            return member.value;
        }
    }
    fail("the deck has no " + std::string(name));
}

std::optional<std::vector<std::string>> DeckFileText::repeatPath(const Node::Kind& kind) {
    const auto* object = std::get_if<Node::Object>(&kind);
    if (object == nullptr) {
        return std::nullopt;
    }
    for (const auto& member : object->members) {
        if (member.key != "repeat") {
            continue;
        }
        const auto* text = std::get_if<Node::String>(&member.value.kind);
        if (text == nullptr) {
            return std::nullopt;
        }
        try {
            Expression expression = Expression::parse(text->text);
            if (const auto* path = std::get_if<Expression::Path>(&expression.node())) {
                return path->names;
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Gives the blanks that open the line, never going past `offset`. For the `a` in `  { a: 1 }` that
// is two spaces, although `a` stands at offset 4.
std::string DeckFileText::indentation(std::string_view bytes, std::size_t offset) {
    std::size_t start = lineStart(bytes, offset);
    std::size_t end = start;
    while (end < offset && end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '\t')) {
        ++end;
    }
    return std::string(bytes.substr(start, end - start));
}

// Finds where a new line can go without splitting off a trailing `//` comment: from offset 1 in `1
// // c` it gives 6. If anything else follows on the line, as in `1, 2`, it gives `offset` back
// unchanged.
std::size_t DeckFileText::lineEnd(std::string_view bytes, std::size_t offset) {
    std::size_t i = offset;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) {
        ++i;
    }
    if (bytes.substr(i, 2) == "//") {
        while (i < bytes.size() && json5::lineTerminatorLength(bytes, i) == 0) {
            ++i;
        }
    }
    if (i >= bytes.size()) {
        return bytes.size();
    }
    return json5::lineTerminatorLength(bytes, i) != 0 ? i : offset;
}

std::string DeckFileText::setSetting(std::string_view name, std::string_view valueText,
                                     std::string_view text) {
    Scanner scanner(text);
    Node root = parseValue(scanner);
    const auto& rootMembers = members(root.kind, "the deck");
    for (const auto& member : rootMembers) {
        if (member.key == name) {
            // Only the value's bytes change, so the name, its quoting and nearby comments stay.
            return replacing(text, member.value.start, member.value.end, valueText);
        }
    }
    if (rootMembers.empty()) {
        fail("the deck has no settings to put " + std::string(name) + " before");
    }
    // Inserting before the first setting means the new one can always end with a comma, whether or
    // not the object has a trailing one.
    std::size_t at = rootMembers.front().start;
    std::string indent = indentation(text, at);
    std::string inserted = std::string(name) + ": " + std::string(valueText) + ",";
    // True when only blanks precede the first setting on its line; the new setting then gets its
    // own line with the same indent. In `{ dock: [] }` the brace comes first, so the result is `{
    // haptics: "light", dock: [] }`.
    if (lineStart(text, at) + indent.size() == at) {
        inserted += lineBreakStyle(text) + indent;
    } else {
        inserted += ' ';
    }
    return inserting(text, {{at, inserted}});
}

std::string DeckFileText::setting(const DeckLayout& layout, std::string_view text) {
    std::string value = "\"fit\"";
    if (const auto* grid = std::get_if<DeckLayout::Grid>(&layout.value)) {
        // The sides pass through clampSide before they are written, as decodeFileLayout refuses a
        // side outside its range.
        value = "{ columns: " + std::to_string(DeckLayout::clampSide(grid->columns)) +
                ", rows: " + std::to_string(DeckLayout::clampSide(grid->rows)) + " }";
    }
    return setSetting("layout", value, text);
}

std::string DeckFileText::setting(DeckHaptics haptics, std::string_view text) {
    return setSetting("haptics", "\"" + std::string(deckHapticsTexts.text(haptics)) + "\"", text);
}

std::string DeckFileText::showingElsewhere(bool show, std::string_view text,
                                           const ReadyMadeKeys& keys) {
    // Parsing first means a deck with problems throws before any edit. It also supplies the
    // ready-made keys that usesElsewhere needs to resolve the page keys.
    DeckFile deck = DeckFile::parse(text, keys);
    std::string current(text);
    if (deck.showElsewhere != show) {
        current = setSetting("showElsewhere", show ? "true" : "false", current);
    }
    // Hiding changes the setting alone and leaves the keys where they are. Showing goes on only
    // when no page key repeats over elsewhere yet, so a second call adds no second key.
    if (!show || deck.usesElsewhere()) {
        return current;
    }

    // Scans the edited text, since a new or changed showElsewhere shifts the offsets behind it.
    // From here on `current` must not change, because the scanner views it.
    Scanner scanner(current);
    Node root = parseValue(scanner);
    const Node& pages = memberValue(members(root.kind, "the deck"), "pages");
    const auto& pageMembers = members(pages.kind, "pages");
    auto home = std::find_if(pageMembers.begin(), pageMembers.end(),
                             [](const Member& member) { return member.key == "home"; });
    if (home == pageMembers.end()) {
        fail("the deck has no home page");
    }
    const Node* list = &home->value;
    if (const auto* page = std::get_if<Node::Object>(&home->value.kind)) {
        list = &memberValue(page->members, "keys");
    }
    const auto* array = std::get_if<Node::Array>(&list->kind);
    if (array == nullptr) {
        fail("a page's keys aren't a list");
    }
    const auto& elements = array->elements;

    // A key that already repeats over the agents' workspaces is replaced where it stands; only
    // without one does the list grow.
    for (const auto& element : elements) {
        if (isAgentWorkspacesKey(element.value)) {
            return replacing(current, element.value.start, element.value.end, elsewhereKey);
        }
    }
    if (elements.empty()) {
        return inserting(current, {{list->start + 1, std::string(elsewhereKey)}});
    }
    const Element& last = elements.back();
    std::string_view listText =
        std::string_view(current).substr(list->start, list->end - list->start);
    // A list on one line stays on one line, with its trailing comma kept or left out as before:
    // `[a]` becomes `[a, key]` and `[a,]` becomes `[a, key,]`.
    if (listText.find_first_of("\r\n") == std::string_view::npos) {
        if (!last.comma) {
            return inserting(current, {{last.value.end, ", " + std::string(elsewhereKey)}});
        }
        return inserting(current, {{*last.comma + 1, " " + std::string(elsewhereKey) + ","}});
    }
    std::string newLine = lineBreakStyle(current) + indentation(current, last.value.start) +
                          std::string(elsewhereKey);
    if (!last.comma) {
        std::size_t end = lineEnd(current, last.value.end);
        // Both texts would go to the same offset here, so they are joined into one insertion to
        // fix their order.
        if (end == last.value.end) {
            return inserting(current, {{end, "," + newLine}});
        }
        // The comma goes right behind the old value and the new key below its comment. With `a //
        // note` a comma put at the line's end would be part of the comment.
        return inserting(current, {{end, newLine}, {last.value.end, ","}});
    }
    // The old comma already separates the two keys, so the new line goes after it and any comment
    // on that line, and brings a trailing comma of its own.
    return inserting(current, {{lineEnd(current, *last.comma + 1), newLine + ","}});
}

} // namespace quorvane
