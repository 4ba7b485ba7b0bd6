// The secret a check's child answers with once its report is whole (see
// report_frame.h): made up by the parent only then, so a library that
// writes a report of its own cannot know it.
#pragma once

#include <cstddef>
#include <string>

namespace plughost {

// Random bytes in a secret; the text sent is twice as long.
constexpr size_t kSecretBytes = 32;

// A fresh secret for one child: random, as lower-case hex.  Throws Failure
// when the system gives no random bytes.
std::string new_secret();

}  // namespace plughost
