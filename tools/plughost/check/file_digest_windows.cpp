// Through the system's BCrypt: mingw has no OpenSSL, and Windows has its own
// well-kept implementation.
#include <windows.h>

#include <bcrypt.h>

#include <fstream>
#include <vector>

#include "file_digest.h"
#include "hostkit/hex_text.h"

namespace plughost {

std::string sha256_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return {};
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string hex;
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        std::vector<char> buffer(65536);
        bool ok = true;
        while (ok && (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)) {
            ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer.data()), static_cast<ULONG>(in.gcount()), 0) == 0;
        }
        unsigned char digest[32];
        if (ok && !in.bad() && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
            hex = hostkit::hex_bytes(digest);
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hex;
}

}  // namespace plughost
