// Through the system's BCrypt: mingw has no OpenSSL, and Windows has its own
// well-kept implementation.
#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "file_digest.h"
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
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
            return {{}, "BCrypt could not start a SHA-256"};
        }
        BCRYPT_HASH_HANDLE hash = nullptr;
        FileDigest result{{}, "BCrypt could not hash the file"};
        if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
            std::vector<uint8_t> buffer(65536);
            bool ok = true;
            uint64_t total = 0;
            try {
                while (ok) {
                    const size_t n = in.read_some(buffer.data(), buffer.size());
                    if (n == 0) {
                        break;
                    }
                    total += n;
                    if (total > kMostDigestBytes) {
                        result.not_taken =
                            "the file grew past " + std::to_string(kMostDigestBytes) + " bytes while it was hashed";
                        ok = false;
                        break;
                    }
                    ok = BCryptHashData(hash, buffer.data(), static_cast<ULONG>(n), 0) == 0;
                }
            } catch (const readers::InputError& e) {
                result.not_taken = std::string("the file ") + e.what();
                ok = false;
            }
            unsigned char digest[32];
            if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
                result = {hostkit::hex_bytes(digest), {}};
            }
            BCryptDestroyHash(hash);
        }
        BCryptCloseAlgorithmProvider(algorithm, 0);
        return result;
    } catch (const readers::InputError& e) {
        return {{}, std::string("the file ") + e.what()};
    }
}

}  // namespace plughost
