#include "DeckModel/PairingLink.h"

#include "DeckModel/Base64Url.h"
#include "DeckModel/Sha256.h"
#include "Text/Ascii.h"

#include <array>
#include <vector>

namespace quorvane {

namespace {

constexpr std::string_view scheme = "quorvane";
constexpr std::string_view pairHost = "pair";

// Characters left as they are in a query value: the unreserved ones and the sub-delimiters
// that do not separate query items or read as a space.
bool keptInQuery(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (keptInQuery(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        int high = text::hexDigitValue(text[i + 1]);
        int low = text::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

std::optional<std::vector<QueryItem>> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        auto item = query.substr(start, end - start);
        auto equals = item.find('=');
        auto name = percentDecoded(item.substr(0, equals));
        if (!name) {
            return std::nullopt;
        }
        QueryItem parsed{*name, std::nullopt};
        if (equals != std::string_view::npos) {
            parsed.value = percentDecoded(item.substr(equals + 1));
            if (!parsed.value) {
                return std::nullopt;
            }
        }
        items.push_back(std::move(parsed));
        start = end + 1;
    }
    return items;
}

// Digits with an optional sign, within 0...65535 ("-0" is 0).
std::optional<std::uint16_t> portNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::string PairingLink::url() const {
    return std::string(scheme) + "://" + std::string(pairHost) + "?host=" + percentEncoded(host) +
           "&port=" + std::to_string(port) + "&code=" + percentEncoded(code) +
           "&id=" + percentEncoded(macID) + "&fp=" + percentEncoded(fingerprint);
}

std::optional<PairingLink> PairingLink::fromUrl(std::string_view url) {
    auto separator = url.find("://");
    if (separator == std::string_view::npos || url.substr(0, separator) != scheme) {
        return std::nullopt;
    }
    auto rest = url.substr(separator + 3);
    if (auto fragment = rest.find('#'); fragment != std::string_view::npos) {
        rest = rest.substr(0, fragment);
    }
    auto question = rest.find('?');
    if (question == std::string_view::npos) {
        return std::nullopt;
    }
    auto authority = rest.substr(0, std::min(question, rest.find('/')));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    if (authority != pairHost) {
        return std::nullopt;
    }
    auto items = queryItems(rest.substr(question + 1));
    if (!items) {
        return std::nullopt;
    }
    auto first = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& item : *items) {
            if (item.name == name) {
                if (!item.value || item.value->empty()) {
                    return std::nullopt;
                }
                return item.value;
            }
        }
        return std::nullopt;
    };
    auto host = first("host");
    auto portText = first("port");
    auto code = first("code");
    auto id = first("id");
    auto fp = first("fp");
    if (!host || !portText || !code || !id || !fp) {
        return std::nullopt;
    }
    auto port = portNumber(*portText);
    if (!port) {
        return std::nullopt;
    }
    return PairingLink{*host, *port, *code, *id, *fp};
}

std::string PairingLink::fingerprintOfCertificate(std::span<const std::uint8_t> bytes) {
    auto digest = sha256(bytes);
    return base64UrlEncode(digest);
}

std::string PairingLink::fingerprintOfCertificate(std::string_view bytes) {
    return fingerprintOfCertificate(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace quorvane
