// Through OpenSSL's libcrypto: a well-kept implementation, not one of our
// own, and one a Debian machine with CMake already has the runtime of.
#include "file_digest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "hostkit/hex_text.h"

namespace plughost {

std::string sha256_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(in.gcount())) != 1) {
            return {};
        }
    }
    if (in.bad()) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        return {};
    }
    return hostkit::hex_bytes({digest, size});
}

}  // namespace plughost
