// Through the system's BCrypt: mingw has no OpenSSL, and Windows has its own
// well-kept implementation.
#include <windows.h>

#include <bcrypt.h>

#include "hostkit/hex_text.h"
#include "sha256.h"

namespace plughost {

// Both handles stay null until opened, so the destructor copes with a start that failed halfway.
// The hash goes before the provider it was created from.
struct Sha256::Engine {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Engine() {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (algorithm) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha256::Sha256() : engine_(std::make_unique<Engine>()) {
    if (BCryptOpenAlgorithmProvider(&engine_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        // Back to null, so that ~Engine does not close a handle that was never opened.
        engine_->algorithm = nullptr;
        failure_ = "BCrypt could not start a SHA-256";
    } else if (BCryptCreateHash(engine_->algorithm, &engine_->hash, nullptr, 0, nullptr, 0, 0) != 0) {
        engine_->hash = nullptr;
        failure_ = "BCrypt could not hash the file";
    }
}

// Defaulted here, not in the header, because unique_ptr can delete an Engine only where its type
// is complete.
Sha256::~Sha256() = default;

void Sha256::add(const uint8_t* data, size_t size) {
    // PUCHAR, though BCrypt only reads it.
    if (failure_.empty() && BCryptHashData(engine_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0) != 0) {
        failure_ = "BCrypt could not hash the file";
    }
}

// Ends the hash, so it is called once, after the last add. The digest buffer is read only when no
// step has failed.
std::string Sha256::finish() {
    unsigned char digest[32];
    if (failure_.empty() && BCryptFinishHash(engine_->hash, digest, sizeof digest, 0) != 0) {
        failure_ = "BCrypt could not hash the file";
    }
    return failure_.empty() ? hostkit::hex_bytes(digest) : std::string();
}

}  // namespace plughost
