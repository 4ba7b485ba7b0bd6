// The MMU checks kept in files of their own, by theme, for the one list in
// mmu_checks.cpp.
#pragma once

#include "checks.h"
#include "pagewarden_reads.h"
#include "watch_checks.h"

namespace contract {

// Every address wraps (mmu_wrap_checks.cpp).
CheckResult wrap_directory_entry(const MmuExports& mmu);
CheckResult wrap_entry_bytes(const MmuExports& mmu);
CheckResult wrap_table_entry(const MmuExports& mmu);
CheckResult wrap_physical(const MmuExports& mmu);
CheckResult every_lane_byte(const MmuExports& mmu);
CheckResult every_directory_slot(const MmuExports& mmu);
CheckResult every_table_slot(const MmuExports& mmu);

// A long random run against the model (mmu_random_check.cpp).
CheckResult random_differential(const MmuExports& mmu);

// This project's choices where the contract leaves them open
// (mmu_choice_checks.cpp).
CheckResult entry_read_order(const MmuExports& mmu);
CheckResult control_before_binding(const MmuExports& mmu);
CheckResult unbound_access(const MmuExports& mmu);
CheckResult null_fault_function(const MmuExports& mmu);
CheckResult callback_rebinding(const MmuExports& mmu);
CheckResult callback_dirbase(const MmuExports& mmu);

// Watched while it runs (runtime_checks.cpp).
CheckResult callbacks_on_callers_thread(const MmuExports& mmu);

}  // namespace contract
