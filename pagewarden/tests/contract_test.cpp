// Runs every contract check against the built plug-in, loaded by file name
// as a host loads it.
#include "contract/check_suite.h"

namespace {

constexpr char kPath[] = PAGEWARDEN_PATH;

class MmuContract : public contract::CheckSuite<contract::MmuCheck, contract::LoadedMmu, contract::load_mmu, kPath> {};

TEST_P(MmuContract, Holds) { run_check(); }

INSTANTIATE_TEST_SUITE_P(Checks, MmuContract, ::testing::ValuesIn(contract::mmu_checks()),
                         contract::check_test_name<contract::MmuCheck>);

}  // namespace
