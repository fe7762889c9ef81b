/*
 * Checks how the server's TLS key and certificate are made, stored, found again and replaced. The
 * tests work on the two files in the application support folder and look at the certificate
 * through the openssl program and the OpenSSL library, independently of the code that wrote it.
 * Loading either returns the stored pair unchanged or makes a new one, so comparing certificate
 * bytes tells which of the two happened.
 */
#include "DeckServer/ServerIdentity.h"

#include "Platform/Paths.h"
#include "Support/FileText.h"
#include "Support/RunProgram.h"
#include "Support/TempHome.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

using quorvane::testing::fileText;

std::string run(const std::string& command) {
    return quorvane::testing::runProgram({"/bin/sh", "-c", command}).output;
}

// If the file can't be examined, the zeroed structure gives mode 0, which matches none of the
// expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class ServerIdentityTest : public ::testing::Test {
protected:
    quorvane::testing::TempHome home;
    // Asked for after home has been set up, so the order of these two members matters.
    fs::path folder = paths::applicationSupportPath();
};

} // namespace

TEST_F(ServerIdentityTest, MakesStoresAndFindsTheSameIdentityAgain) {
    TlsIdentity first = ServerIdentity::loadOrCreate("Quorvane");
    fs::path key = folder / "Quorvane.key.pem";
    fs::path cert = folder / "Quorvane.cert.der";
    ASSERT_TRUE(fs::exists(key));
    ASSERT_TRUE(fs::exists(cert));
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(fileText(key), first.privateKeyPem);

    TlsIdentity second = ServerIdentity::loadOrCreate("Quorvane");
    // A newly made certificate would have other bytes, so equality shows that the stored one was
    // read.
    EXPECT_EQ(second.certificateDer, first.certificateDer);
    EXPECT_EQ(second.privateKeyPem, first.privateKeyPem);
}

TEST_F(ServerIdentityTest, OpensslReadsTheCertificateFields) {
    // Another label still names the certificate "Quorvane".
    auto before = std::chrono::system_clock::now();
    ServerIdentity::loadOrCreate("Other");
    // Error output is merged in, so a missing program or a rejected file shows in the failure
    // message. The texts below follow the program's own spacing and line breaks.
    std::string text = run("openssl x509 -inform DER -noout -text -in '" +
                           (folder / "Other.cert.der").string() + "' 2>&1");
    EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Signature Algorithm: ecdsa-with-SHA256"), std::string::npos);
    EXPECT_NE(text.find("Issuer: CN = Quorvane"), std::string::npos);
    EXPECT_NE(text.find("Subject: CN = Quorvane"), std::string::npos);
    EXPECT_NE(text.find("NIST CURVE: P-256"), std::string::npos);
    EXPECT_NE(text.find("X509v3 Basic Constraints: \n                CA:FALSE"), std::string::npos);
    EXPECT_NE(
        text.find("X509v3 Extended Key Usage: \n                TLS Web Server Authentication"),
        std::string::npos);
    EXPECT_EQ(text.find("critical"), std::string::npos);
    EXPECT_EQ(text.find("Key Identifier"), std::string::npos); // no further extensions

    // Validity: one day before to 7300 days after the making.
    auto der = fileText(folder / "Other.cert.der");
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // Parsing moves the pointer forward, so it gets p and not the buffer itself.
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(cert, nullptr);
    // Just the two extensions matched above, basic constraints and extended key usage.
    EXPECT_EQ(X509_get_ext_count(cert), 2);
    std::time_t t = std::chrono::system_clock::to_time_t(before);
    int days = 0;
    int seconds = 0;
    ASN1_TIME* reference = ASN1_TIME_set(nullptr, t);
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, reference, X509_get0_notBefore(cert)), 1);
    EXPECT_EQ(days, -1);
    EXPECT_LE(std::abs(seconds), 5);
    // The difference comes as whole days plus remaining seconds: a certificate made two seconds
    // after the reference gives 7300 days and 2 seconds. The time read from the certificate
    // belongs to it and is not freed separately.
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, reference, X509_get0_notAfter(cert)), 1);
    EXPECT_EQ(days, 7300);
    EXPECT_LE(std::abs(seconds), 5);
    ASN1_TIME_free(reference);
    X509_free(cert);
}

TEST_F(ServerIdentityTest, SerialNumbersArePositiveAndAtMostTwentyOctets) {
    // A mistake in sign or length depends on the serial's leading bits and shows up in some
    // numbers but not in others, hence many rounds.
    for (int i = 0; i < 64; ++i) {
        TlsIdentity identity = ServerIdentity::make(std::chrono::system_clock::now());
        const unsigned char* p = identity.certificateDer.data();
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(identity.certificateDer.size()));
        ASSERT_NE(cert, nullptr);
        const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
        EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER); // not negative
        unsigned char* encoded = nullptr;
        int size = i2d_ASN1_INTEGER(serial, &encoded);
        ASSERT_GT(size, 2);
        EXPECT_LE(size - 2, 20); // tag and short length, then the content octets
        // encoded[0] is the tag and encoded[1] the length, so this is the first content octet,
        // whose top bit is the sign. Twenty octets starting with 0x80 would need a zero in front
        // to stay positive, making 21, which is too long.
        EXPECT_EQ(encoded[2] & 0x80, 0);
        OPENSSL_free(encoded);
        X509_free(cert);
    }
}

TEST_F(ServerIdentityTest, ABrokenPairIsReplacedAsAWhole) {
    ServerIdentity::loadOrCreate("Quorvane");
    fs::path key = folder / "Quorvane.key.pem";
    fs::path cert = folder / "Quorvane.cert.der";
    // A valid key that does not belong to the stored certificate, so that case fails on the
    // mismatch and not on parsing.
    TlsIdentity stranger = ServerIdentity::make(std::chrono::system_clock::now());

    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    std::vector<Case> cases = {
        {"key missing", [&] { fs::remove(key); }},
        {"certificate missing", [&] { fs::remove(cert); }},
        {"key of another certificate",
         [&] { std::ofstream(key, std::ios::trunc) << stranger.privateKeyPem; }},
        {"garbage certificate", [&] { std::ofstream(cert, std::ios::trunc) << "nonsense"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the good pair the previous one left behind; the cases share one
        // folder.
        TlsIdentity before = ServerIdentity::loadOrCreate("Quorvane");
        c.damage();
        // Finding reports a broken pair as absent and does not repair it; the replacement is left
        // to loadOrCreate.
        EXPECT_FALSE(ServerIdentity::find("Quorvane", folder));
        TlsIdentity after = ServerIdentity::loadOrCreate("Quorvane");
        // Even when just the key was damaged the certificate must change too, since the old one
        // can't be used with a new key.
        EXPECT_NE(after.certificateDer, before.certificateDer);
        EXPECT_EQ(fileText(key), after.privateKeyPem);
        EXPECT_EQ(modeOf(key), 0600u);
        // The replacement is a working pair that later starts find again.
        ASSERT_TRUE(ServerIdentity::find("Quorvane", folder));
        EXPECT_EQ(ServerIdentity::loadOrCreate("Quorvane").certificateDer, after.certificateDer);
    }
    // Nothing piles up beside the two files.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Quorvane.cert.der", "Quorvane.key.pem"}));
}

TEST_F(ServerIdentityTest, RefusedWritesAreReportedInOneSentence) {
    struct Case {
        const char* name;
        fs::path folder;
        std::function<void()> prepare;
        std::string expected;
    };
    // The first folder is deliberately not created, so writing the key fails. In the second the
    // key can be written, but a folder occupies the certificate's name. The number in that message
    // comes from the platform's EISDIR.
    std::vector<Case> cases = {
        {"no folder for the key", home.path() / "missing", [] {},
         "Can't make the TLS key: No such file or directory"},
        {"a folder where the certificate goes", home.path() / "blocked",
         [&] { fs::create_directories(home.path() / "blocked" / "Quorvane.cert.der"); },
         "Can't save the TLS certificate in the keychain (" + std::to_string(EISDIR) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        try {
            ServerIdentity::loadOrCreate("Quorvane", c.folder);
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test.
            ADD_FAILURE() << "no error";
        } catch (const IdentityError& e) {
            EXPECT_EQ(e.description(), c.expected);
        }
    }
}
