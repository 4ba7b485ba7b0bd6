// Whether the program runs under Valgrind, for the checks whose size has to
// shrink there to stay affordable.  False where Valgrind's header is absent.
#pragma once

namespace contract {

bool under_valgrind();

}  // namespace contract
