// Through OpenSSL's libcrypto: a well-kept implementation, not one of our
// own, and one a Debian machine with CMake already has the runtime of.
#include "file_digest.h"

#include <openssl/evp.h>

#include <memory>

#include "hostkit/hex_text.h"
#include "tools/common/readers/file_bytes.h"
#include "tools/common/readers/input_error.h"

namespace plughost {

FileDigest sha256_of_file(const std::string& path) {
    try {
        readers::InputFile in(path);
        if (in.size() > kMostDigestBytes) {
            return {{},
                    "the file is " + std::to_string(in.size()) + " bytes, more than the " +
                        std::to_string(kMostDigestBytes) + " a digest reads"};
        }
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
            return {{}, "libcrypto could not start a SHA-256"};
        }
        uint8_t buffer[65536];
        uint64_t total = 0;
        while (const size_t n = in.read_some(buffer, sizeof buffer)) {
            // A file that grows while it is hashed is cut off all the same.
            total += n;
            if (total > kMostDigestBytes) {
                return {{}, "the file grew past " + std::to_string(kMostDigestBytes) + " bytes while it was hashed"};
            }
            if (EVP_DigestUpdate(context.get(), buffer, n) != 1) {
                return {{}, "libcrypto could not hash the file"};
            }
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
            return {{}, "libcrypto could not finish the SHA-256"};
        }
        return {hostkit::hex_bytes({digest, size}), {}};
    } catch (const readers::InputError& e) {
        return {{}, std::string("the file ") + e.what()};
    }
}

}  // namespace plughost
