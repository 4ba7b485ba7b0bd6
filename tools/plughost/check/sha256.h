// One SHA-256 in progress, on what the platform offers for it: OpenSSL's
// libcrypto on Linux (sha256_libcrypto.cpp), BCrypt on Windows
// (sha256_bcrypt.cpp).  file_digest.cpp feeds it a file; only the hash
// differs by platform, not the rules for which files are hashed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plughost {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Empty while every step has worked; after the first that fails, what
    // failed ("libcrypto could not hash the file"), and later steps do
    // nothing.
    const std::string& failure() const { return failure_; }
    void add(const uint8_t* data, size_t size);
    // The digest in lower-case hex, or empty with failure() set.
    std::string finish();

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::string failure_;
};

}  // namespace plughost
