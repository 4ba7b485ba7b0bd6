// plughost check's JUnit XML: a testsuite a library, a testcase a check,
// for CI.
#pragma once

#include <string>
#include <vector>

#include "check_report.h"

namespace plughost {

// With only_failed, the passing checks are left out, of the counts too: the
// JUnit file counts the testcases it holds, and names how many passes it
// left out in a property.  A pass that could not try every case here is a
// skipped testcase.
std::string junit_xml(const std::vector<LibraryReport>& libraries, const ReportIdentity& identity);

}  // namespace plughost
