#include "under_valgrind.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define CONTRACT_HAVE_VALGRIND 1
#endif
#endif

namespace contract {

bool under_valgrind() {
#ifdef CONTRACT_HAVE_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace contract
