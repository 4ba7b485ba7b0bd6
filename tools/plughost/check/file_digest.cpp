// Which files are hashed and how they are read, the same on every
// platform; the hash itself is the platform's (sha256.h).
#include "file_digest.h"

#include "sha256.h"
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
        Sha256 hash;
        if (!hash.failure().empty()) {
            return {{}, hash.failure()};
        }
        uint8_t buffer[65536];
        uint64_t total = 0;
        while (const size_t n = in.read_some(buffer, sizeof buffer)) {
            // A file that grows while it is hashed is cut off all the same.
            total += n;
            if (total > kMostDigestBytes) {
                return {{}, "the file grew past " + std::to_string(kMostDigestBytes) + " bytes while it was hashed"};
            }
            hash.add(buffer, n);
            if (!hash.failure().empty()) {
                return {{}, hash.failure()};
            }
        }
        std::string digest = hash.finish();
        if (digest.empty()) {
            return {{}, hash.failure()};
        }
        return {std::move(digest), {}};
    } catch (const readers::InputError& e) {
        return {{}, std::string("the file ") + e.what()};
    }
}

}  // namespace plughost
