// Why a walk of the page tables ended as it did, in words: the entry that
// missed, or the permission it lacks.  walk prints it for each fault, and
// so does any host that wants its faults explained (plughost-run).
#pragma once

#include <string>

#include "tools/common/readers/page_tables.h"

namespace plughost {

// read says which permission the access needed.
std::string explain_walk(const readers::Translation& t, bool read);

}  // namespace plughost
