/*
 * Keeps the built-in deck as one string constant that is both handed out as text and parsed into a
 * deck, so the two forms come from the same bytes.
 */
#include "DeckEngine/Language/DefaultDeck.h"

#include "DeckEngine/Language/DeckFileError.h"
#include "Platform/Log.h"

#include <cstdlib>

namespace quorvane {

namespace {

// The comment lines inside the literal are part of the deck text, and the parser reads them too.
// Neighbouring literals are joined with nothing between them, so a line of the deck ends only
// where \n is written.
constexpr std::string_view text =
    "// Quorvane's deck: what the phone shows and what its keys do. Ask your coding agent to "
    "change\n"
    "// it; the agent skill in Quorvane's Settings teaches it how.\n"
    "{\n"
    "  // \"fit\" makes the keys as large as the screen allows; { columns: 8, rows: 4 } fixes a "
    "grid,\n"
    "  // which turns with the phone.\n"
    "  layout: \"fit\",\n"
    "  pages: {\n"
    "    home: {\n"
    "      // A key for every workspace of the tool chosen in Quorvane's menu, in its order, "
    "then\n"
    "      // one for each agent elsewhere: in another tool, or in an app (VS Code, Cursor, the\n"
    "      // ChatGPT app\u2026) once it's connected in Settings. A press shows it.\n"
    "      keys: [{ repeat: \"workspaces\", use: \"workspace\" }, { repeat: \"elsewhere\", use: "
    "\"workspace\" }],\n"
    "      // A fixed grid's cells left over are blank keys. A press on one opens a new tab, in "
    "the\n"
    "      // folder of the tab on screen; { new: \"~/code\" } opens it there instead.\n"
    "      empty: { press: [\"new\"] },\n"
    "    },\n"
    "  },\n"
    "}\n";

} // namespace

// The view points at a constant with static storage, so it stays valid for the whole run.
std::string_view defaultDeckText() {
    return text;
}

DeckFile standardDeck(const ReadyMadeKeys& shipped) {
    try {
        return DeckFile::parse(text, shipped);
    } catch (const DeckFileError& error) {
        // Logged before the abort, because abort ends the process without unwinding and the
        // problem would otherwise be lost. Other exception types pass through to the caller.
        Log("deck").fault("The default deck doesn't load: %{public}s", error.description());
        std::abort();
    }
}

} // namespace quorvane
