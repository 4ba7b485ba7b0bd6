#include "report_secret.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "hostkit/hex_text.h"
#include "tools/common/cli/failure.h"

namespace plughost {

std::string new_secret() {
    unsigned char bytes[kSecretBytes];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw_system_failure("no random bytes for a check's secret", n < 0 ? errno : EIO);
        }
        got += static_cast<size_t>(n);
    }
    return hostkit::hex_bytes(bytes);
}

}  // namespace plughost
