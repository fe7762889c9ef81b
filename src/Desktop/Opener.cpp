#include "Desktop/Opener.h"

#include "Process/Command.h"

#include <cctype>
#include <map>

namespace quorvane {

namespace {

void refuseOption(const std::string& program, const std::string& operand) {
    if (!operand.empty() && operand.front() == '-') {
        throw Command::Failure(program + ": \"" + operand + "\" could be taken for an option");
    }
}

// Whether `text` begins with a URL scheme and a colon.
bool hasScheme(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (std::size_t at = 1; at < colon; ++at) {
        char c = text[at];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

Opener::Opener() : Opener("gtk-launch", "xdg-open") {}

Opener::Opener(std::string applicationLauncher, std::string urlOpener)
    : applicationLauncher_(std::move(applicationLauncher)), urlOpener_(std::move(urlOpener)) {}

const Opener& Opener::standard() {
    static const Opener opener;
    return opener;
}

Awaitable<void> Opener::run(std::string executable, std::vector<std::string> arguments) const {
    Command::Spec spec{.executable = executable, .arguments = arguments, .timeout = timeout};
    Command::Result result = co_await Command::outcome(spec);
    result.checked(executable, arguments);
}

Awaitable<void> Opener::launch(std::string applicationId,
                               std::vector<std::string> arguments) const {
    if (applicationId.empty()) {
        throw Command::Failure(applicationLauncher_ + ": no application id");
    }
    refuseOption(applicationLauncher_, applicationId);
    for (const auto& argument : arguments) {
        refuseOption(applicationLauncher_, argument);
    }
    arguments.insert(arguments.begin(), applicationId);
    co_await run(applicationLauncher_, std::move(arguments));
}

Awaitable<void> Opener::openURL(std::string url) const {
    if (!hasScheme(url)) {
        throw Command::Failure(urlOpener_ + ": \"" + url + "\" is not a URL");
    }
    std::vector<std::string> arguments{url};
    co_await run(urlOpener_, std::move(arguments));
}

Awaitable<void> Opener::openPath(std::filesystem::path path) const {
    if (path.empty()) {
        throw Command::Failure(urlOpener_ + ": no path to open");
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        throw Command::Failure(urlOpener_ + ": can't resolve " + path.string());
    }
    std::vector<std::string> arguments{absolute.string()};
    co_await run(urlOpener_, std::move(arguments));
}

} // namespace quorvane
