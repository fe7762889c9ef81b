// The pane and client listings of tmux, and their grouping into workspaces.
#include "Adapters/Tmux/TmuxAdapter.h"
#include "AgentStatus/AgentIdentity.h"

#include <algorithm>
#include <charconv>

namespace quorvane {

namespace {

// Tabs, spaces and colons can occur in window names, titles and paths, so the fields are joined by
// a control character instead.
constexpr char separator = '\x1f';

// Wraps each variable for tmux to expand: {"pane_id", "session_id"} becomes "#{pane_id}", U+001F,
// "#{session_id}".
std::string joinedFormat(std::initializer_list<std::string_view> variables) {
    std::string format;
    for (std::string_view variable : variables) {
        if (!format.empty()) {
            format.push_back(separator);
        }
        format += "#{";
        format += variable;
        format += "}";
    }
    return format;
}

// The non-empty lines as views into `text`, which must outlive them. A last line without a newline
// counts too.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            out.push_back(line);
        }
        // Needed for the loop to end: npos + 1 wraps to 0, so nothing would be removed and the
        // last line would be added forever.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// The fields of a line, split at most `maxSplits` times.
std::vector<std::string_view> fields(std::string_view line, std::size_t maxSplits) {
    std::vector<std::string_view> out;
    // The result holds between 1 and maxSplits + 1 fields, and the last one keeps any separators
    // left in it. With maxSplits 2, a line of four parts gives the first, the second, and the
    // third and fourth still joined.
    while (out.size() < maxSplits) {
        std::size_t at = line.find(separator);
        if (at == std::string_view::npos) {
            break;
        }
        out.push_back(line.substr(0, at));
        line.remove_prefix(at + 1);
    }
    out.push_back(line);
    return out;
}

// A decimal integer: an optional sign, then digits only.
template <class Integer> std::optional<Integer> decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses empty text, a lone sign, a second sign and trailing text such as "12a". The "+" had
    // to go before, since from_chars does not accept one.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Parsed with the sign so that the most negative value fits.
    std::string digits = (negative ? "-" : "") + std::string(text);
    Integer value{};
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches values that do not fit: as a 32-bit integer "2147483648" gives none, while
    // "-2147483648" is still read.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool hasScreen(const std::map<std::string, ScreenReading>& screens, const std::string& id) {
    return screens.contains(id);
}

// The topic of the first row whose pane has a screen reading and whose title gives one.
std::optional<std::string> topicOf(const std::vector<const TmuxAdapter::Pane*>& rows,
                                   const std::map<std::string, ScreenReading>& screens) {
    for (const auto* row : rows) {
        if (hasScreen(screens, row->id)) {
            if (auto topic = agentTopic(row->title)) {
                return topic;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// The order is a contract with parsePane, which reads the fields by index. A new variable also
// changes the split count and the minimum size there, and the path has to stay last because only
// the last field may contain separators.
const std::string& TmuxAdapter::paneFormat() {
    static const std::string format = joinedFormat(
        {"pane_id", "session_id", "window_id", "window_name", "automatic-rename", "window_active",
         "session_attached", "pane_tty", "pane_current_command", "window_activity", "pane_title",
         "window_zoomed_flag", "pane_active", "pane_current_path"});
    return format;
}

// parseClient reads these by index and insists on exactly five, so both must change together.
const std::string& TmuxAdapter::clientFormat() {
    static const std::string format = joinedFormat(
        {"client_name", "client_pid", "client_activity", "session_id", "pane_current_path"});
    return format;
}

const std::string& TmuxAdapter::listingMark() {
    // No row of either listing is a line without separators.
    static const std::string mark = "[clients]";
    return mark;
}

// Both halves are views into `output`, which must stay alive while they are used. For
// "%1\n[clients]\nc" the mark starts at 3 and the rest at 13, giving "%1\n" and "c".
std::pair<std::string_view, std::string_view> TmuxAdapter::splitListings(std::string_view output) {
    // Where the last mark line starts, and where the line after it does.
    std::optional<std::pair<std::size_t, std::size_t>> mark;
    for (std::size_t start = 0; start < output.size();) {
        // find gives npos for a last line without a newline; capped to the size, the line is still
        // compared and `start` then passes the end of the output.
        std::size_t end = std::min(output.find('\n', start), output.size());
        if (output.substr(start, end - start) == listingMark()) {
            // Overwriting makes the last mark win. The cap covers a mark that ends the output
            // without a newline: substr throws for a start beyond the size, but gives an empty
            // client listing for one equal to it.
            mark = {start, std::min(end + 1, output.size())};
        }
        start = end + 1;
    }
    if (!mark) {
        return {output, {}};
    }
    // An earlier line equal to the mark stays in the pane half, where parsePanes drops it for
    // having too few fields.
    return {output.substr(0, mark->first), output.substr(mark->second)};
}

std::optional<TmuxAdapter::Pane> TmuxAdapter::parsePane(std::string_view line) {
    // At most 13 splits make at most 14 fields, so a path that itself contains a separator arrives
    // whole in the last one.
    auto field = fields(line, 13);
    if (field.size() < 14) {
        return std::nullopt;
    }
    // "/dev/pts/3" becomes "pts/3", the form that AgentSession::tty uses as well.
    std::string_view tty = field[7];
    if (tty.starts_with("/dev/")) {
        tty.remove_prefix(5);
    }
    // The flags are compared with "1", but session_attached counts the session's clients, so a
    // session shown by two of them reports "2" and must still be attached.
    return Pane{.id = std::string(field[0]),
                .sessionID = std::string(field[1]),
                .windowID = std::string(field[2]),
                .windowName = std::string(field[3]),
                .autoNamed = field[4] == "1",
                .active = field[5] == "1",
                .attached = field[6] != "0",
                .tty = std::string(tty),
                .command = std::string(field[8]),
                .activity = std::string(field[9]),
                .title = std::string(field[10]),
                .zoomed = field[11] == "1",
                .paneActive = field[12] == "1",
                .path = std::string(field[13])};
}

std::vector<TmuxAdapter::Pane> TmuxAdapter::parsePanes(std::string_view listing) {
    std::vector<Pane> panes;
    for (std::string_view line : lines(listing)) {
        if (auto pane = parsePane(line)) {
            panes.push_back(std::move(*pane));
        }
    }
    return panes;
}

std::optional<TmuxAdapter::Client> TmuxAdapter::parseClient(std::string_view line) {
    // Splitting without a limit lets the check below see surplus fields: unlike in a pane row, a
    // separator inside the path makes six fields and the row is dropped.
    auto field = fields(line, std::string_view::npos);
    if (field.size() != 5) {
        return std::nullopt;
    }
    auto pid = decimal<std::int32_t>(field[1]);
    auto activity = decimal<std::int64_t>(field[2]);
    if (!pid || !activity) {
        return std::nullopt;
    }
    return Client{.name = std::string(field[0]),
                  .pid = *pid,
                  .activity = *activity,
                  .sessionID = std::string(field[3]),
                  .path = std::string(field[4])};
}

std::vector<TmuxAdapter::Client> TmuxAdapter::parseClients(std::string_view listing) {
    std::vector<Client> clients;
    for (std::string_view line : lines(listing)) {
        if (auto client = parseClient(line)) {
            clients.push_back(std::move(*client));
        }
    }
    return clients;
}

std::set<std::string> TmuxAdapter::tmuxVisiblePanes(const std::vector<Pane>& panes,
                                                    const std::set<std::string>& shownSessions) {
    std::set<std::string> visible;
    for (const auto& pane : panes) {
        // A zoomed window shows one pane. With %1 and %2 in it and %2 active, %1 is hidden
        // although its window is the active one.
        bool hiddenByZoom = pane.zoomed && !pane.paneActive;
        // `active` belongs to the row's session, so a window linked into two sessions is judged
        // once for each; one shown row is enough to put the pane in the set.
        if (pane.active && !hiddenByZoom && shownSessions.contains(pane.sessionID)) {
            visible.insert(pane.id);
        }
    }
    return visible;
}

std::string TmuxAdapter::windowTitle(const std::vector<const Pane*>& rows,
                                     const std::map<std::string, ScreenReading>& screens,
                                     const std::map<std::string, std::string>& agents) {
    // `rows` must not be empty. tmuxWorkspaces ensures this by creating a group only when it has a
    // row to put in it.
    const Pane& first = *rows.front();
    if (!first.autoNamed) {
        return first.windowName;
    }
    if (auto topic = topicOf(rows, screens)) {
        return *topic;
    }
    // `agents` maps pane ids to agent ids; with several agents in the window, the first row that
    // has one decides.
    for (const auto* row : rows) {
        if (auto agent = agents.find(row->id); agent != agents.end()) {
            return AgentIdentity::displayName(agent->second);
        }
    }
    return first.windowName;
}

std::vector<std::pair<ToolWorkspace, std::string>> TmuxAdapter::tmuxWorkspaces(
    const std::vector<Pane>& panes, const std::map<std::string, ScreenReading>& screens,
    const std::set<std::string>& visible, const std::map<std::string, std::string>& agents) {
    // Windows in the order of their first rows.
    std::vector<std::string> order;
    // Groups rows by window id, which merges the rows of a window linked into several sessions.
    // The map sorts ids as text ("@10" before "@2"), hence the separate `order`. The pointers
    // refer to `panes` and stay valid because it is not changed here.
    std::map<std::string, std::vector<const Pane*>> windows;
    for (const auto& pane : panes) {
        auto [window, added] = windows.try_emplace(pane.windowID);
        if (added) {
            order.push_back(pane.windowID);
        }
        window->second.push_back(&pane);
    }

    std::vector<std::pair<ToolWorkspace, std::string>> result;
    for (const auto& windowID : order) {
        const auto& rows = windows.at(windowID);
        const Pane& first = *rows.front();
        // The topic is worked out even when the user named the window and the title therefore
        // ignores it.
        ToolWorkspace workspace{.id = windowID,
                                .title = windowTitle(rows, screens, agents),
                                .selected = false,
                                .name = std::nullopt,
                                .topic = topicOf(rows, screens),
                                .folder = std::nullopt,
                                .terminals = {}};
        if (!first.autoNamed) {
            workspace.name = first.windowName;
        }
        // The folder comes from the first row whose pane is active, or from the first row if none
        // is.
        const Pane* folderRow = &first;
        std::set<std::string> seen;
        for (const auto* row : rows) {
            // Has to run before duplicates are skipped: a linked window may be active in an
            // attached session only by a later row, whose pane ids have all been seen already.
            if (row->active && row->attached && (!row->zoomed || row->paneActive)) {
                workspace.selected = true;
            }
            if (row->paneActive && !folderRow->paneActive) {
                folderRow = row;
            }
            // A pane of a linked window is listed once per session but must become one terminal.
            if (!seen.insert(row->id).second) {
                continue;
            }
            std::optional<ScreenReading> screen;
            if (auto found = screens.find(row->id); found != screens.end()) {
                screen = found->second;
            }
            workspace.terminals.push_back(ToolTerminal{.id = row->id,
                                                       .tty = row->tty,
                                                       .visible = visible.contains(row->id),
                                                       .screen = screen,
                                                       .records = {}});
        }
        if (!folderRow->path.empty()) {
            workspace.folder = folderRow->path;
        }
        // The window is focused through its first row's session, even if a row of another session
        // made it selected. `first` refers to `panes`, so moving the workspace leaves it intact.
        result.emplace_back(std::move(workspace), first.sessionID);
    }
    return result;
}

bool TmuxAdapter::tmuxOffline(const std::string& description) {
    // Matches anywhere in the text, case-sensitively, so words around the message do no harm.
    // Failures with other wording do not count as offline.
    return description.find("no server running") != std::string::npos ||
           description.find("error connecting to") != std::string::npos ||
           description.find("tmux: not found") != std::string::npos;
}

} // namespace quorvane
