// The token each check's child runs under on Windows: a restricted copy of
// plughost's own (every privilege but the one to traverse folders removed)
// at low integrity.  The kernel then refuses the child any access to
// plughost's process, and to the other checks', beyond what a lower level
// may always ask (its name, its end), and any write to the user's files.
#pragma once

#include <windows.h>

#include <vector>

#include "containment.h"

namespace plughost {

// The token, made once, with what could not be had named.  token is null
// when none could be made; then the children run with plughost's own.
struct ChildToken {
    HANDLE token = nullptr;
    std::vector<ContainmentPart> parts;
};

ChildToken make_child_token();

}  // namespace plughost
