#include "check_process.h"

#include <atomic>

namespace contract {

namespace {
std::atomic<bool> check_process{false};
}  // namespace

void enter_check_process() noexcept { check_process.store(true); }

bool in_check_process() noexcept { return check_process.load(); }

}  // namespace contract
