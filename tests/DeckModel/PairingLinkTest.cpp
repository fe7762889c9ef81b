/*
 * Checks the pairing link as text: what url() writes, what fromUrl() accepts, and the fingerprint
 * and Base64 forms used with it. Reading gives an optional, so a bad link comes back empty instead
 * of throwing. Tests that need other values copy the shared sample and change single fields.
 */
#include "DeckModel/PairingLink.h"

#include "DeckModel/Base64Url.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The values are host, port, code, macID and fingerprint, in that order; in the link the last two
// travel as id and fp.
const PairingLink sample{"192.168.1.20", 47101, "0123456789abcdef0123456789abcdef",
                         "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                         "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"};

TEST(PairingLink, BuildsAndReadsBackTheLink) {
    auto url = sample.url();
    EXPECT_EQ(url, "quorvane://pair?host=192.168.1.20&port=47101"
                   "&code=0123456789abcdef0123456789abcdef"
                   "&id=E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
                   "&fp=47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(PairingLink::fromUrl(url), sample);

    auto v6 = sample;
    v6.host = "fd00::1";
    v6.port = 0;
    EXPECT_EQ(PairingLink::fromUrl(v6.url()), v6);

    // Characters that would end or split a query item are escaped and come back.
    auto odd = sample;
    // Left raw, & would start a new item, # would start the fragment and % would start an escape.
    odd.code = "a&b=c+d %e#f";
    odd.macID = "Ünï";
    auto oddUrl = odd.url();
    // Only characters the link never uses itself can be searched for. The escaping of &, = and %
    // is proved by the round trip on the next line.
    EXPECT_EQ(oddUrl.find_first_of(" #+"), std::string::npos) << oddUrl;
    EXPECT_EQ(PairingLink::fromUrl(oddUrl), odd);
}

TEST(PairingLink, ReadsItemsInAnyOrderAndIgnoresExtras) {
    // For a repeated item the first one counts: host=other is ignored, and so is a later
    // port=99999, although it is out of range. A path, a fragment and an item without a value do
    // no harm.
    for (auto url : {"quorvane://pair?fp=F&id=I&code=C&port=+80&host=H",
                     "quorvane://pair?x=1&host=H&port=80&code=C&id=I&fp=F&host=other&flag",
                     "quorvane://pair/path?host=H&port=80&code=C&id=I&fp=F#part",
                     "quorvane://pair?host=H&port=80&code=C&id=I&fp=F&port=99999"}) {
        EXPECT_EQ(PairingLink::fromUrl(url), (PairingLink{"H", 80, "C", "I", "F"})) << url;
    }
    // A sign is accepted as long as the value lies within 0 to 65535, so -0 reads as 0 while -1 is
    // refused.
    EXPECT_EQ(PairingLink::fromUrl("quorvane://pair?host=H&port=-0&code=C&id=I&fp=F")->port, 0);
    EXPECT_EQ(PairingLink::fromUrl("quorvane://pair?host=H&port=65535&code=C&id=I&fp=F")->port,
              65535);
}

TEST(PairingLink, RefusesOtherLinks) {
    // Scheme and host must match exactly, including case. An empty first code refuses the link
    // even when a filled one follows, since later duplicates are not consulted. C%2 ends in the
    // middle of an escape.
    for (auto url : {"https://pair?host=H&port=80&code=C&id=I&fp=F",
                     "Quorvane://pair?host=H&port=80&code=C&id=I&fp=F",
                     "quorvane://pairs?host=H&port=80&code=C&id=I&fp=F",
                     "quorvane://Pair?host=H&port=80&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=80&code=C&id=I",
                     "quorvane://pair?host=H&port=80&code=&id=I&fp=F",
                     "quorvane://pair?host=H&port=80&code&id=I&fp=F",
                     "quorvane://pair?host=H&port=80&code=&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=70000&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=-1&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=eighty&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=&code=C&id=I&fp=F",
                     "quorvane://pair?host=H&port=80&code=C%2&id=I&fp=F", "quorvane://pair",
                     "quorvane:pair?host=H&port=80&code=C&id=I&fp=F", ""}) {
        EXPECT_FALSE(PairingLink::fromUrl(url)) << url;
    }
}

TEST(PairingLink, FingerprintIsUnpaddedBase64UrlOfSha256) {
    EXPECT_EQ(PairingLink::fingerprintOfCertificate(std::string_view()),
              "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    EXPECT_EQ(PairingLink::fingerprintOfCertificate(std::string_view("abc")),
              "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    std::vector<std::uint8_t> bytes(1000);
    // Hashes every length from 0 to 999. A digest has 256 bits: 42 characters carry 252 of them
    // and a 43rd carries the other 4, so the length is always 43 without padding.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
        auto fp = PairingLink::fingerprintOfCertificate(std::span(bytes.data(), i));
        ASSERT_EQ(fp.size(), 43u);
        ASSERT_EQ(fp.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                       "0123456789-_"),
                  std::string::npos);
        ASSERT_EQ(base64UrlDecode(fp)->size(), 32u);
    }
}

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    // Lengths 0 to 7 cover the empty input and every remainder modulo 3, and so each form of
    // padding.
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes(n, 0xFB);
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes);
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    }
    EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(base64UrlEncode(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
    // 0xFB 0xFF is 16 bits, read in sixes as 62, 63 and 60, the last with two filler bits of zero.
    // "-_9" ends in 61, which sets a filler bit, so it is refused; otherwise two texts would
    // decode to the same bytes. A single character holds too few bits for a byte.
    for (auto text : {"-_9", "A", "+/8", "-_8=", "a b"}) {
        EXPECT_FALSE(base64UrlDecode(text)) << text;
    }
    for (auto text : {"+/8", "+/9=", "A===", "-_8="}) {
        EXPECT_FALSE(base64Decode(text)) << text;
    }
}

} // namespace
} // namespace quorvane
