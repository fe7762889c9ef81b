// A stand-in model server on 127.0.0.1 for watching real coding agents (scripts/real-agents).
// It speaks just enough of four APIs for scripted turns: Anthropic's Messages, OpenAI's
// Responses and chat completions, and Gemini's generateContent, each streaming or not.
//
// What it answers depends on the last user message of a request that offers tools:
//   "qvslow"  a long answer streamed a word every half second (the agent works for a minute);
//   "qvtool"  a call of the agent's shell tool that writes a file (the agent asks for approval);
//   anything else, and any request without tools, a short answer at once.
// A request whose last item is a tool's result gets a short closing answer.
//
//     fake_model [--port N] [--log FILE]    prints "port=N" once it listens
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

// Each connection has its own thread, so writes to the log go through this lock. main opens the
// file before the first of those threads starts.
std::mutex logMutex;
std::ofstream logFile;
// One counter serves all prefixes and threads; being atomic, it doesn't hand the same number to
// two replies that are built at once.
std::atomic<int> nextID{1};

void logLine(const std::string& text) {
    std::lock_guard lock(logMutex);
    if (logFile.is_open()) {
        // Flushed line by line, so that the log can be followed while the server runs. Without
        // --log the file isn't open and the call does nothing.
        logFile << text << '\n' << std::flush;
    }
}

std::string newID(const char* prefix) {
    return prefix + std::to_string(nextID++);
}

// What one reply holds.
struct Plan {
    // slow differs from text only in the pauses that pace makes. tool and arguments are filled in
    // for Kind::tool alone.
    enum class Kind { text, slow, tool } kind = Kind::text;
    std::string text;
    std::string tool; // the shell tool's name
    json arguments;   // and its arguments
};

const char* markerCommand = "touch quorvane-approved.txt";

// The arguments for a call of a shell tool with this JSON schema.
json shellArguments(const json& schema) {
    // Works in two passes: known property names get meaningful values, then whatever else the
    // schema requires gets an empty value of its type, so that a required property isn't missing
    // from the call. A schema with command and a required integer timeout gives the touch command
    // and a timeout of 0.
    json arguments = json::object();
    // items() keeps only a reference to its object, so the properties need a name that outlives
    // the loop.
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, property] : properties.items()) {
        std::string type = property.is_object() ? property.value("type", "") : "";
        // Some shell tools take a list of arguments instead of one string. For an array the
        // command is wrapped as bash, -lc and the command; any other type gets the plain string.
        if (name == "command" || name == "cmd") {
            arguments[name] =
                type == "array" ? json{"bash", "-lc", markerCommand} : json(markerCommand);
        } else if (name == "description") {
            arguments[name] = "Create a marker file";
        } else if (name == "justification") {
            arguments[name] = "Writing a file needs your approval.";
        } else if (name == "sandbox_permissions") {
            // Set whenever the schema has the property, required or not, so that the call itself
            // asks for more rights and the agent has something to put to its user.
            arguments[name] = "require_escalated";
        } else if (name == "with_escalated_permissions") {
            arguments[name] = true;
        }
    }
    for (const auto& name : schema.value("required", json::array())) {
        // The contains check keeps the values of the first pass from being overwritten.
        if (name.is_string() && !arguments.contains(name.get<std::string>())) {
            // A required name that properties doesn't describe is taken for a string and gets an
            // empty one.
            std::string type =
                properties.value(name.get<std::string>(), json::object()).value("type", "string");
            arguments[name.get<std::string>()] = type == "boolean"   ? json(false)
                                                 : type == "integer" ? json(0)
                                                 : type == "number"  ? json(0)
                                                 : type == "array"   ? json::array()
                                                 : type == "object"  ? json::object()
                                                                     : json("");
        }
    }
    return arguments;
}

// A tool offered by a request, as its name and JSON schema.
struct Tool {
    std::string name;
    json schema;
};

// Exact names, with case: Bash and bash are separate entries because agents name their shell tool
// differently.
bool isShellTool(const std::string& name) {
    for (const char* shell : {"Bash", "bash", "shell", "shell_command", "exec_command",
                              "run_shell_command", "run_in_terminal", "powershell"}) {
        if (name == shell) {
            return true;
        }
    }
    return false;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which the bytes of UTF-8 text can be when char
        // is signed, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Chooses the reply for all four APIs, each of which first reduces its request to these three
// values. The order of the checks matters: after a tool has run, the last user text in a Responses
// or chat request still holds qvtool, so looking for the markers before the tool result would call
// the tool again and again.
Plan plan(const std::string& lastUserText, bool afterToolResult, const std::vector<Tool>& tools) {
    Plan plan;
    plan.text = "Hello from the fake model. Nothing else to do here.";
    if (tools.empty()) {
        plan.text = "Fake model";
        return plan;
    }
    if (afterToolResult) {
        plan.text = "The command ran and the marker file is there.";
        return plan;
    }
    const std::string user = lowered(lastUserText);
    if (user.find("qvslow") != std::string::npos) {
        plan.kind = Plan::Kind::slow;
        // With the ten words of the opening sentence this makes 130 pieces. pace waits 3 s before
        // the first and 0.5 s before each of the other 129, about 67 s in all.
        for (int i = 0; i < 120; ++i) {
            plan.text += " word" + std::to_string(i);
        }
    } else if (user.find("qvtool") != std::string::npos) {
        // The first shell tool in the request's order is called. If none is offered, the kind
        // stays text and the short answer goes out.
        for (const Tool& tool : tools) {
            if (isShellTool(tool.name)) {
                plan.kind = Plan::Kind::tool;
                plan.tool = tool.name;
                plan.arguments = shellArguments(tool.schema);
                break;
            }
        }
    }
    return plan;
}

// The words of a text, each with the space before it, for streaming.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        // Searching from start + 1 steps over the space that a piece begins with: "a bc d" gives
        // "a", " bc" and " d". Joined again, the pieces are the text unchanged, and an empty text
        // gives none.
        std::size_t end = text.find(' ', start + 1);
        end = end == std::string::npos ? text.size() : end;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

// A streamed reply: the header, then events, until the connection closes.
class Stream {
public:
    // The header goes out on construction, so make a Stream only when the reply is sure to be
    // streamed; the status can't change afterwards. There is no Content-Length, so the client
    // finds the end by the connection closing.
    explicit Stream(tcp::socket& socket) : socket_(socket) {
        write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
              "Connection: close\r\n\r\n");
    }
    // A blank line ends a server-sent event. dump() writes a line break inside a string as an
    // escape, so the data stays on one line as the format needs.
    void event(const std::string& name, const json& data) {
        write("event: " + name + "\ndata: " + data.dump() + "\n\n");
    }
    // The form without an event name, used by chat and gemini. The text must not contain a line
    // break.
    void data(const std::string& text) { write("data: " + text + "\n\n"); }

private:
    // Sends all of the text or throws, for example when the client has hung up; that ends the
    // reply and is caught in serve.
    void write(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
    tcp::socket& socket_;
};

// Sleeps before each streamed piece of a slow plan.
void pace(const Plan& plan, std::size_t index) {
    if (plan.kind == Plan::Kind::slow) {
        // The longer first wait gives the agent a spell with no output at all before the words
        // begin.
        std::this_thread::sleep_for(index == 0 ? 3s : 500ms);
    }
}

// Content comes as a plain string or as a list of parts. Texts from a list are joined, each
// followed by a line break; parts without a string text, and content of another kind such as null,
// add nothing.
std::string textOf(const json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    std::string text;
    if (content.is_array()) {
        for (const auto& part : content) {
            if (part.is_object() && part.value("text", json()).is_string()) {
                text += part["text"].get<std::string>() + "\n";
            }
        }
    }
    return text;
}

// Anthropic Messages.
void anthropic(tcp::socket& socket, const json& request, const std::function<void(json)>& reply) {
    // The whole message is built first in either mode. A plain reply sends it as it is, and a
    // streamed one plays it out as events, so both say the same.
    std::vector<Tool> tools;
    for (const auto& tool : request.value("tools", json::array())) {
        tools.push_back({tool.value("name", ""), tool.value("input_schema", json::object())});
    }
    std::string user;
    bool afterTool = false;
    const json messages = request.value("messages", json::array());
    for (const auto& message : messages) {
        if (message.value("role", "") == "user") {
            // Each user message replaces the one before, so the last one counts. Tool results
            // arrive inside user messages in this API, which is why afterTool starts again from
            // false with each of them.
            user = textOf(message.value("content", json()));
            afterTool = false;
            // Looping over a content that is a plain string visits that string once, and the
            // is_object check passes over it.
            for (const auto& part : message.value("content", json::array())) {
                afterTool =
                    afterTool || (part.is_object() && part.value("type", "") == "tool_result");
            }
        }
    }
    const Plan p = plan(user, afterTool, tools);
    const std::string model = request.value("model", "fake");
    const bool tool = p.kind == Plan::Kind::tool;
    // Fixed figures, as in the other APIs below; nothing is counted from the text.
    json usage = {{"input_tokens", 100}, {"output_tokens", 20}};
    json block = tool ? json{{"type", "tool_use"},
                             {"id", newID("toolu_")},
                             {"name", p.tool},
                             {"input", p.arguments}}
                      : json{{"type", "text"}, {"text", p.text}};
    json message = {{"id", newID("msg_")}, {"type", "message"},
                    {"role", "assistant"}, {"model", model},
                    {"content", {block}},  {"stop_sequence", nullptr},
                    {"usage", usage},      {"stop_reason", tool ? "tool_use" : "end_turn"}};
    if (!request.value("stream", false)) {
        reply(message);
        return;
    }
    Stream stream(socket);
    // message_start shows the message before it has any content, so the list is empty and the stop
    // reason is still null.
    json start = message;
    start["content"] = json::array();
    start["stop_reason"] = nullptr;
    stream.event("message_start", {{"type", "message_start"}, {"message", start}});
    // The block opens empty because the client builds it up from the deltas; with the content
    // already in it, the client could end up with it twice.
    json opening = block;
    if (tool) {
        opening["input"] = json::object();
    } else {
        opening["text"] = "";
    }
    stream.event("content_block_start",
                 {{"type", "content_block_start"}, {"index", 0}, {"content_block", opening}});
    // A tool's arguments go out as JSON text in a single delta, which the client parses once the
    // block has stopped.
    const std::vector<std::string> parts = tool ? std::vector{p.arguments.dump()} : pieces(p.text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        pace(p, i);
        json delta = tool ? json{{"type", "input_json_delta"}, {"partial_json", parts[i]}}
                          : json{{"type", "text_delta"}, {"text", parts[i]}};
        stream.event("content_block_delta",
                     {{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}});
    }
    stream.event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    // The real stop reason comes only here, after the content; tool_use is what tells the agent to
    // run the tool and send back a result.
    stream.event("message_delta",
                 {{"type", "message_delta"},
                  {"delta", {{"stop_reason", message["stop_reason"]}, {"stop_sequence", nullptr}}},
                  {"usage", {{"output_tokens", 20}}}});
    stream.event("message_stop", {{"type", "message_stop"}});
}

// OpenAI Responses.
void responses(tcp::socket& socket, const json& request, const std::function<void(json)>& reply) {
    // As with the Messages API, one finished response serves both modes, and the streamed events
    // are cut from it.
    std::vector<Tool> tools;
    for (const auto& tool : request.value("tools", json::array())) {
        tools.push_back({tool.value("name", ""), tool.value("parameters", json::object())});
    }
    std::string user;
    bool afterTool = false;
    const json input = request.value("input", json::array());
    for (const auto& item : input) {
        // An item without a type is taken as a message.
        const std::string type = item.value("type", "message");
        if (type == "message" && item.value("role", "") == "user") {
            user = textOf(item.value("content", json()));
        }
        // Set again for each item, so only the last one decides: a function_call_output makes it
        // true, and a user message after it makes it false again.
        afterTool = type.ends_with("_output");
    }
    const Plan p = plan(user, afterTool, tools);
    const bool tool = p.kind == Plan::Kind::tool;
    // Kept in a variable because each text delta has to name the same item that was announced.
    const std::string itemID = newID(tool ? "fc_" : "msg_");
    // The arguments are a string of JSON in this API, hence the dump(), where the Messages API
    // takes an object.
    json item =
        tool
            ? json{{"type", "function_call"},         {"id", itemID},
                   {"call_id", newID("call_")},       {"name", p.tool},
                   {"arguments", p.arguments.dump()}, {"status", "completed"}}
            : json{{"type", "message"},
                   {"id", itemID},
                   {"role", "assistant"},
                   {"status", "completed"},
                   {"content",
                    {{{"type", "output_text"}, {"text", p.text}, {"annotations", json::array()}}}}};
    json response = {{"id", newID("resp_")},
                     {"object", "response"},
                     {"status", "completed"},
                     {"model", request.value("model", "fake")},
                     {"output", {item}},
                     {"usage",
                      {{"input_tokens", 100},
                       {"input_tokens_details", {{"cached_tokens", 0}}},
                       {"output_tokens", 20},
                       {"output_tokens_details", {{"reasoning_tokens", 0}}},
                       {"total_tokens", 120}}}};
    if (!request.value("stream", false)) {
        reply(response);
        return;
    }
    Stream stream(socket);
    // A copy, so the opening and the closing event carry the same response ID.
    json started = response;
    started["status"] = "in_progress";
    started["output"] = json::array();
    stream.event("response.created", {{"type", "response.created"}, {"response", started}});
    json added = item;
    added["status"] = "in_progress";
    if (!tool) {
        added["content"] = json::array();
    }
    stream.event("response.output_item.added",
                 {{"type", "response.output_item.added"}, {"output_index", 0}, {"item", added}});
    // A tool call has no deltas here, because its arguments are already complete in the added
    // item.
    if (!tool) {
        const auto parts = pieces(p.text);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            pace(p, i);
            stream.event("response.output_text.delta", {{"type", "response.output_text.delta"},
                                                        {"item_id", itemID},
                                                        {"output_index", 0},
                                                        {"content_index", 0},
                                                        {"delta", parts[i]}});
        }
    }
    stream.event("response.output_item.done",
                 {{"type", "response.output_item.done"}, {"output_index", 0}, {"item", item}});
    // Repeats the full response with its output, so a client can take the result from this event
    // alone.
    stream.event("response.completed", {{"type", "response.completed"}, {"response", response}});
}

// OpenAI chat completions.
void chat(tcp::socket& socket, const json& request, const std::function<void(json)>& reply) {
    std::vector<Tool> tools;
    for (const auto& tool : request.value("tools", json::array())) {
        // Name and schema sit one level deeper here, under function.
        const json function = tool.value("function", json::object());
        tools.push_back({function.value("name", ""), function.value("parameters", json::object())});
    }
    std::string user;
    bool afterTool = false;
    for (const auto& message : request.value("messages", json::array())) {
        const std::string role = message.value("role", "");
        if (role == "user") {
            user = textOf(message.value("content", json()));
        }
        // Only the role of the last message counts, so a user message after a tool's result starts
        // a new turn.
        afterTool = role == "tool";
    }
    const Plan p = plan(user, afterTool, tools);
    const bool tool = p.kind == Plan::Kind::tool;
    const std::string id = newID("chatcmpl-");
    const std::string model = request.value("model", "fake");
    json call = {{"index", 0},
                 {"id", newID("call_")},
                 {"type", "function"},
                 {"function", {{"name", p.tool}, {"arguments", p.arguments.dump()}}}};
    json usage = {{"prompt_tokens", 100}, {"completion_tokens", 20}, {"total_tokens", 120}};
    const char* finish = tool ? "tool_calls" : "stop";
    if (!request.value("stream", false)) {
        json message = {{"role", "assistant"}, {"content", tool ? json() : json(p.text)}};
        if (tool) {
            // The index belongs to streamed calls, where it tells the pieces of several calls
            // apart; a whole message has no use for it.
            call.erase("index");
            message["tool_calls"] = {call};
        }
        reply({{"id", id},
               {"object", "chat.completion"},
               {"created", 0},
               {"model", model},
               {"choices", {{{"index", 0}, {"message", message}, {"finish_reason", finish}}}},
               {"usage", usage}});
        return;
    }
    Stream stream(socket);
    // Wraps one delta in a chunk; all chunks of a reply share its id. The usage goes only with the
    // chunk that has a finish reason, which is the closing one.
    auto chunk = [&](json delta, json finishReason) {
        json body = {
            {"id", id},
            {"object", "chat.completion.chunk"},
            {"created", 0},
            {"model", model},
            {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}}}};
        if (!finishReason.is_null()) {
            body["usage"] = usage;
        }
        stream.data(body.dump());
    };
    if (tool) {
        // The call goes out whole in one chunk, with null as its content.
        chunk({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", {call}}}, nullptr);
    } else {
        const auto parts = pieces(p.text);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            pace(p, i);
            json delta = {{"content", parts[i]}};
            // The role is given once, with the first piece; later chunks only add text.
            if (i == 0) {
                delta["role"] = "assistant";
            }
            chunk(delta, nullptr);
        }
    }
    // The closing chunk adds no content and brings the finish reason and the usage.
    chunk(json::object(), finish);
    // The end mark of this API is bare text and not JSON, which is why Stream::data takes a string
    // and not a json value.
    stream.data("[DONE]");
}

// Gemini generateContent and streamGenerateContent.
void gemini(tcp::socket& socket, const json& request, bool streaming,
            const std::function<void(json)>& reply) {
    std::vector<Tool> tools;
    // Functions come in groups in this API and are flattened into one list.
    for (const auto& group : request.value("tools", json::array())) {
        for (const auto& function : group.value("functionDeclarations", json::array())) {
            // Either name may hold the schema. parametersJsonSchema wins when both are there, and
            // with neither the schema is an empty object.
            json schema = function.value("parametersJsonSchema",
                                         function.value("parameters", json::object()));
            tools.push_back({function.value("name", ""), schema});
        }
    }
    std::string user;
    bool afterTool = false;
    for (const auto& content : request.value("contents", json::array())) {
        // A turn without a role counts as the user's; the model's own turns are passed over.
        if (content.value("role", "user") != "user") {
            continue;
        }
        afterTool = false;
        std::string text;
        for (const auto& part : content.value("parts", json::array())) {
            // A tool's result is a part of a user turn here, so one such part marks the whole
            // turn.
            afterTool = afterTool || part.contains("functionResponse");
            text += part.value("text", "");
        }
        // A turn with neither text nor a tool's result leaves the earlier user text in place.
        if (!text.empty() || afterTool) {
            user = text;
        }
    }
    Plan p = plan(user, afterTool, tools);
    const json config = request.value("generationConfig", json::object());
    if (config.value("responseMimeType", "") == "application/json") {
        // The agent's own checks (who speaks next, which model to route to) want JSON.
        p = Plan{};
        // The fresh plan drops a slow or tool plan, so these checks are answered with text and
        // without pauses. One object holds the keys for both checks, so the same answer serves
        // either.
        p.text = json{{"next_speaker", "user"},
                      {"reasoning", "The answer is complete."},
                      {"model_choice", "flash"}}
                     .dump();
    }
    const bool tool = p.kind == Plan::Kind::tool;
    const std::string model = request.value("model", "fake");
    // Builds one response body around the parts. The finish reason and the usage are added only to
    // the last body of a reply, which for a plain reply is the only one.
    auto candidate = [&](json parts, bool last) {
        json body = {
            {"candidates", {{{"content", {{"role", "model"}, {"parts", parts}}}, {"index", 0}}}},
            {"modelVersion", model}};
        if (last) {
            body["candidates"][0]["finishReason"] = "STOP";
            body["usageMetadata"] = {
                {"promptTokenCount", 100}, {"candidatesTokenCount", 20}, {"totalTokenCount", 120}};
        }
        return body;
    };
    json whole = tool ? json{{{"functionCall", {{"name", p.tool}, {"args", p.arguments}}}}}
                      : json{{{"text", p.text}}};
    if (!streaming) {
        reply(candidate(whole, true));
        return;
    }
    Stream stream(socket);
    if (tool) {
        // A function call isn't split, so its single chunk is also the last.
        stream.data(candidate(whole, true).dump());
        return;
    }
    const auto parts = pieces(p.text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        pace(p, i);
        // The finish reason rides on the last piece: with ten pieces, the one at index 9.
        stream.data(candidate({{{"text", parts[i]}}}, i + 1 == parts.size()).dump());
    }
}

// Serves one request on its own thread. The socket closes when the function returns, which is what
// ends a streamed reply. Errors are caught here because an exception that leaves a thread would
// end the whole server.
void serve(tcp::socket socket) {
    try {
        boost::beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        // The parser's default limit for a request is 1 MB, which an agent's long conversation can
        // pass; this allows 256 MiB.
        parser.body_limit(256 * 1024 * 1024);
        http::read(socket, buffer, parser);
        const auto& request = parser.get();
        const std::string target(request.target());
        // The query is cut off before the path is matched: /v1/messages?beta=true becomes
        // /v1/messages. Without a question mark find returns npos, and substr keeps the whole
        // target.
        const std::string path = target.substr(0, target.find('?'));
        json body = json::parse(request.body(), nullptr, false);
        // Logged before the answer is made, so the request is on record even if handling it
        // throws. Only the first 4000 bytes of the body are kept.
        logLine(std::string(request.method_string()) + " " + target + " " +
                request.body().substr(0, 4000));
        // The version 11 stands for HTTP/1.1. prepare_payload works out the Content-Length from
        // the body, so it has to come after the body is set. The connection isn't kept alive,
        // because the thread serves a single request.
        auto reply = [&](json answer, http::status status = http::status::ok) {
            http::response<http::string_body> response{status, 11};
            response.set(http::field::content_type, "application/json");
            response.keep_alive(false);
            response.body() = answer.dump();
            response.prepare_payload();
            http::write(socket, response);
        };
        auto replyOK = [&](json answer) { reply(std::move(answer)); };
        // A body that isn't JSON, such as the empty one of a GET, is treated as an empty object,
        // so that the lookups below fall back to their defaults.
        if (body.is_discarded()) {
            body = json::object();
        }
        if (path.ends_with("/count_tokens") || path.ends_with(":countTokens")) {
            // Carries the field names of both counting APIs, so that one answer does for either.
            reply({{"input_tokens", 100}, {"totalTokens", 100}});
        } else if (path.ends_with("/messages")) {
            anthropic(socket, body, replyOK);
        } else if (path.ends_with("/responses")) {
            responses(socket, body, replyOK);
        } else if (path.ends_with("/chat/completions")) {
            chat(socket, body, replyOK);
        } else if (path.find(":streamGenerateContent") != std::string::npos) {
            gemini(socket, body, true, replyOK);
        } else if (path.find(":generateContent") != std::string::npos) {
            gemini(socket, body, false, replyOK);
        } else if (path.ends_with("/models")) {
            json model = {{"id", "fake-model"},
                          {"object", "model"},
                          {"created", 0},
                          {"owned_by", "quorvane"}};
            reply({{"object", "list"}, {"data", {model}}, {"models", json::array()}});
        } else {
            reply({{"error", {{"message", "not served by the fake model"}}}},
                  http::status::not_found);
        }
    } catch (const std::exception& error) {
        // A client that hangs up in the middle of a reply ends here too; other connections go on
        // undisturbed.
        logLine(std::string("connection ended: ") + error.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Port 0 lets the system pick a free port, which is why the number printed below is read back
    // from the acceptor.
    unsigned short port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") {
            port = static_cast<unsigned short>(std::stoi(argv[i + 1]));
        } else if (option == "--log") {
            logFile.open(argv[i + 1], std::ios::app);
        } else {
            std::cerr << "usage: fake_model [--port N] [--log FILE]\n";
            return 2;
        }
    }
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The acceptor is already listening, so whoever waits for this line can connect at once. endl
    // flushes it, which matters when the output is a pipe.
    std::cout << "port=" << acceptor.local_endpoint().port() << std::endl;
    for (;;) {
        tcp::socket socket(io);
        acceptor.accept(socket);
        // With a thread for each connection, an agent's other requests are answered while a slow
        // reply is still being sent.
        std::thread(serve, std::move(socket)).detach();
    }
}
