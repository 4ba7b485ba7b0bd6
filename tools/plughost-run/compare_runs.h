// --compare: a flat run and a paged run of one program held side by side.
#pragma once

#include <string>

#include "machine.h"

namespace plughost_run {

// Where two runs of the same program part, in words; empty when they agree
// (instructions, T-states, registers, memory, output, how they ended, and
// the paged run's accessed bits against the pages the flat run touched).
// The outputs are compared by length and hash; the byte where they part
// is named when it lies in the first OutputDigest::kKept bytes.
std::string compare_runs(const RunResult& flat, const RunResult& paged);

}  // namespace plughost_run
