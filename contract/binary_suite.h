// The binary checks as one parameterised GoogleTest suite against a
// plug-in file: one test per check, named after it.  A check that cannot
// be applied to the file (a sanitized build's library) is a skip that says
// why.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "binary_checks.h"
#include "check_suite.h"

namespace contract {

inline void PrintTo(const BinaryCheck& check, std::ostream* out) { *out << check.name; }

template <PluginKind kind, const char* Path>
class BinarySuite : public ::testing::TestWithParam<BinaryCheck> {
protected:
    void run_check() {
        const CheckResult outcome = contract::run_check(GetParam(), Path, kind);
        if (not_checked(outcome)) {
            GTEST_SKIP() << report_text(outcome);
        }
        EXPECT_TRUE(outcome.kept()) << GetParam().rule << "\n" << Path << ":\n" << report_text(outcome);
    }
};

}  // namespace contract
