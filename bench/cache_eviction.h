// The host's own work between two frames, as far as the caches see it: a
// long run of code, well beyond the L2 cache, with many thousands of
// distinct branches.  Running it before a measured call leaves the call's
// code, its branch history and its data as a host's next frame finds them:
// cold.
#pragma once

#include <cstddef>

namespace bench {

// Runs the whole eviction code once.
void evict_caches();

// From now on runs only the code's last blocks: for a smoke test under a
// slow tool, where the cold figures mean nothing but the code must run.
void use_short_eviction();

// Its size in bytes and its number of conditional branches, for the report.
size_t eviction_code_bytes();
size_t eviction_branches();

}  // namespace bench
