// Through OpenSSL's libcrypto: a well-kept implementation, not one of our
// own, and one a Debian machine with CMake already has the runtime of.
#include <openssl/evp.h>

#include "hostkit/hex_text.h"
#include "sha256.h"

namespace plughost {

struct Sha256::Engine {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Engine() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : engine_(std::make_unique<Engine>()) {
    if (!engine_->context || EVP_DigestInit_ex(engine_->context, EVP_sha256(), nullptr) != 1) {
        failure_ = "libcrypto could not start a SHA-256";
    }
}

Sha256::~Sha256() = default;

void Sha256::add(const uint8_t* data, size_t size) {
    if (failure_.empty() && EVP_DigestUpdate(engine_->context, data, size) != 1) {
        failure_ = "libcrypto could not hash the file";
    }
}

std::string Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (failure_.empty() && EVP_DigestFinal_ex(engine_->context, digest, &size) != 1) {
        failure_ = "libcrypto could not finish the SHA-256";
    }
    return failure_.empty() ? hostkit::hex_bytes({digest, size}) : std::string();
}

}  // namespace plughost
