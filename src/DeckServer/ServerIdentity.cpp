/*
 * Keeps one TLS key and its certificate on disk for each label, and makes the pair with OpenSSL
 * when it can't be loaded. Loading parses both files and checks that they match; if that fails, a
 * new pair is built in memory, stored, and loaded again from disk. OpenSSL objects are held by
 * owning pointers, so the exceptions thrown on failure release them. The functions also share
 * OpenSSL's error queue, which the parsers empty after use so that old entries don't end up in
 * later messages.
 */
#include "DeckServer/ServerIdentity.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"
#include "Platform/Paths.h"
#include "Platform/Uuid.h"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quorvane {

namespace {

// The free function is part of the type, so the owning pointers carry no deleter state. unique_ptr
// doesn't call it for null.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// The reason OpenSSL gives for its last failure, or "unknown error".
std::string lastError() {
    // This takes the oldest entry of the thread's queue; the clearing then drops the rest, which
    // would otherwise show up in the message of a later failure.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

PKey parseKey(const std::string& pem) {
    // The BIO reads from the string's own memory without a copy, so `pem` must outlive it.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return nullptr;
    }
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

Cert parseCertificate(const std::vector<std::uint8_t>& der) {
    const unsigned char* p = der.data();
    // d2i_X509 moves `p` past what it parsed. For a 500-byte certificate followed by 2 more bytes,
    // `p` stops at 500 of 502 and the input is refused.
    Cert cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ERR_clear_error();
    if (cert && p != der.data() + der.size()) {
        return nullptr; // trailing bytes
    }
    return cert;
}

void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it is self-signed.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so `ext` is still freed here; -1 appends it after the existing
    // extensions.
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
        throw IdentityError("Can't make the TLS certificate: " + lastError());
    }
}

// A positive serial number of at most 20 octets: 20 random bytes with the top bit cleared.
void setSerial(X509* cert) {
    std::array<unsigned char, 20> bytes{};
    randomBytes(bytes.data(), bytes.size());
    // DER puts a zero octet before a positive number whose first byte is 0x80 or more, which would
    // make 21 octets. A first byte of 0xFF becomes 0x7F and the length stays within 20.
    bytes[0] &= 0x7F;
    Bignum serial(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    // Zero isn't positive, so it becomes 1.
    if (serial && BN_is_zero(serial.get())) {
        BN_one(serial.get());
    }
    // X509_get_serialNumber returns the certificate's own field, which is filled in place.
    if (!serial || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) == nullptr) {
        throw IdentityError("Can't make the TLS certificate: " + lastError());
    }
}

// For OpenSSL calls made while building the certificate: call it right after the step, while the
// queue still holds that step's error.
void check(bool ok) {
    if (!ok) {
        throw IdentityError("Can't make the TLS certificate: " + lastError());
    }
}

// Writes the key file (0600, through an exclusively created temporary file). A refusal is a
// refused key creation, as the key only exists once it is stored.
void storeKey(const std::filesystem::path& path, std::string_view pem) {
    try {
        writeFileAtomically(path, pem, 0600);
    } catch (const AtomicWriteError& e) {
        throw IdentityError(std::string("Can't make the TLS key: ") + std::strerror(e.code()));
    }
}

// Unlike the key, the certificate is public, so other users may read it (0644).
void storeCertificate(const std::filesystem::path& path, const std::vector<std::uint8_t>& der) {
    try {
        writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()), 0644);
    } catch (const AtomicWriteError& e) {
        throw IdentityError("Can't save the TLS certificate in the keychain (" +
                            std::to_string(e.code()) + ")");
    }
}

} // namespace

std::filesystem::path ServerIdentity::keyFile(const std::string& label,
                                              const std::filesystem::path& folder) {
    return folder / (label + ".key.pem");
}

std::filesystem::path ServerIdentity::certificateFile(const std::string& label,
                                                      const std::filesystem::path& folder) {
    return folder / (label + ".cert.der");
}

TlsIdentity ServerIdentity::loadOrCreate(const std::string& label) {
    return loadOrCreate(label, paths::applicationSupport());
}

TlsIdentity ServerIdentity::loadOrCreate(const std::string& label,
                                         const std::filesystem::path& folder) {
    if (auto found = find(label, folder)) {
        return *found;
    }
    create(label, folder);
    // Reading the pair back returns what later starts will load, and shows at once if the stored
    // files can't be used.
    if (auto found = find(label, folder)) {
        return *found;
    }
    throw IdentityError("The new TLS identity isn't in the keychain");
}

std::optional<TlsIdentity> ServerIdentity::find(const std::string& label,
                                                const std::filesystem::path& folder) {
    auto pem = readFileBytes(keyFile(label, folder));
    auto der = readFileBytes(certificateFile(label, folder));
    if (!pem || !der) {
        return std::nullopt;
    }
    TlsIdentity identity{*pem, std::vector<std::uint8_t>(der->begin(), der->end())};
    PKey key = parseKey(identity.privateKeyPem);
    Cert cert = parseCertificate(identity.certificateDer);
    // This compares the certificate's public key with the private key's, which catches a pair left
    // half replaced.
    if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return identity;
}

// If the second write throws, the new key lies beside an old certificate or none. find then
// returns none, and the next loadOrCreate makes a whole new pair.
void ServerIdentity::create(const std::string& label, const std::filesystem::path& folder) {
    TlsIdentity identity = make(std::chrono::system_clock::now());
    // The key goes first: a certificate left without its key makes the pair count as absent.
    storeKey(keyFile(label, folder), identity.privateKeyPem);
    storeCertificate(certificateFile(label, folder), identity.certificateDer);
}

// Fills in the certificate, signs it, then encodes certificate and key into the result.
TlsIdentity ServerIdentity::make(std::chrono::system_clock::time_point now) {
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        throw IdentityError("Can't make the TLS key: " + lastError());
    }
    Cert cert(X509_new());
    check(cert != nullptr);
    check(X509_set_version(cert.get(), X509_VERSION_3) == 1);
    setSerial(cert.get());

    // `name` points into the certificate and must not be freed. Setting it as the issuer too,
    // which copies it, makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                     0) == 1);
    check(X509_set_issuer_name(cert.get(), name) == 1);

    std::time_t made = std::chrono::system_clock::to_time_t(now);
    // The start lies 86400 seconds, one day, before `now`, so a peer whose clock runs somewhat
    // behind doesn't find the certificate not yet valid. The end is 630720000 seconds, or 7300
    // days, after it.
    check(X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -validBeforeSeconds, &made) !=
          nullptr);
    check(X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, validAfterSeconds, &made) != nullptr);
    check(X509_set_pubkey(cert.get(), key.get()) == 1);

    // Extensions need the version 3 set above.
    addExtension(cert.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");

    // The signature covers all the fields, so nothing in the certificate may change after this.
    // X509_sign returns the signature's size, hence the test for more than 0.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0);

    TlsIdentity identity;
    // With a null output the call only measures. The second call writes and moves `out` to the
    // end, which is why it gets a pointer of its own.
    int size = i2d_X509(cert.get(), nullptr);
    check(size > 0);
    identity.certificateDer.resize(static_cast<std::size_t>(size));
    unsigned char* out = identity.certificateDer.data();
    check(i2d_X509(cert.get(), &out) == size);
    if (!parseCertificate(identity.certificateDer)) {
        throw IdentityError("Can't read back the TLS certificate");
    }

    Bio bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr);
    // Without a cipher the PEM is unencrypted, so parseKey can read it back without a password.
    check(PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
          1);
    char* data = nullptr;
    // `data` points into the BIO's buffer and has no terminating null, so it is copied by length
    // while `bio` lives.
    long length = BIO_get_mem_data(bio.get(), &data);
    identity.privateKeyPem.assign(data, static_cast<std::size_t>(length));
    return identity;
}

} // namespace quorvane
