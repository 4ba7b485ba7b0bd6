// plughost check's JSON document: each library's checks with what they
// found, the first differing case's calls included, for CI.
#pragma once

#include <string>
#include <vector>

#include "check_report.h"

namespace plughost {

// With only_failed, the passing checks are left out.  A pass that could
// not try every case here lists those cases.
std::string json_document(const std::vector<LibraryReport>& libraries, const ReportIdentity& identity);

}  // namespace plughost
