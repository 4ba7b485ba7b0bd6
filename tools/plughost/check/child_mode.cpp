#include "child_mode.h"

#include <cstdio>

#include "report_frame.h"

namespace plughost {

// Children are forked here; plughost is never started again as one.
void enter_child_mode(const std::string&) {}

void write_report(const std::string& text) {
    const std::string framed = frame_report(text);
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
}

}  // namespace plughost
