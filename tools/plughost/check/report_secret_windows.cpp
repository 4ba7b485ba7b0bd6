#include <windows.h>

#include <bcrypt.h>

#include "hostkit/hex_text.h"
#include "report_secret.h"
#include "tools/common/cli/failure.h"

namespace plughost {

std::string new_secret() {
    unsigned char bytes[kSecretBytes];
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        throw Failure("no random bytes for a check's secret");
    }
    return hostkit::hex_bytes(bytes);
}

}  // namespace plughost
