// --json: each run one object, its console output streamed into the
// object's "output" string as the program writes it, the rest once the
// run has ended; for --compare both runs and their difference in one
// object.  Written through plughost::JsonWriter.
#pragma once

#include <ostream>
#include <string>

#include "machine.h"
#include "tools/common/cli/json_text.h"

namespace plughost_run {

class JsonReport {
public:
    JsonReport(std::ostream& out, bool compare);

    // Before a run: its object up to the open "output" string, whose
    // text the run's console then writes, escaped, to the same stream.
    void begin_run(const char* mode);
    // After it: the string closed and the rest of the object.
    void end_run(const RunResult& r);
    // The end of the report: for --compare the difference (empty when the
    // runs agree), then the line's end.
    void finish(const std::string& difference);

private:
    void fault(const FaultReport& f);
    void trace(const RunResult& r);

    std::ostream& out_;
    bool compare_;
    plughost::JsonWriter json_;
};

}  // namespace plughost_run
