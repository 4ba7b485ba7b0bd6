// The lines a person reads about a check that did not keep its rule: the
// first difference on the warn or FAIL line, the first case's details
// under it, and with --verbose every case.
#pragma once

#include <string>

#include "contract/checks.h"

namespace plughost {

// The first case that differed and how, on one line.
std::string first_difference(const contract::CheckResult& found);

// A warn or FAIL line's text after the check's name: the rule, and the
// first difference.
std::string headline(const std::string& rule, const contract::CheckResult& found);

// The lines under a FAIL line: the first case that differed, with its
// traces or bytes (less what the FAIL line already shows), bounded; or
// with verbose every finding, each case that differed included.
std::string failure_detail(const contract::CheckResult& found, bool verbose);

}  // namespace plughost
