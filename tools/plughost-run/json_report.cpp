/*
 * Writes a run's result as JSON straight to a stream, in calls that must come in order: begin_run
 * leaves the "output" string open for the console text, end_run closes it and adds the figures,
 * and finish ends the report. With compare_ set, the constructor opens an outer object, each run
 * becomes a member keyed by its mode, and finish closes it.
 */
#include "json_report.h"

#include <cstddef>

#include "hostkit/trace.h"

namespace plughost_run {

JsonReport::JsonReport(std::ostream& out, bool compare) : out_(out), compare_(compare), json_(out) {
    if (compare_) {
        // One member a line, so that each run's object starts a line.
        json_.open_object(",\n ");
    }
}

void JsonReport::begin_run(const char* mode) {
    if (compare_) {
        json_.key(mode);
    }
    json_.open_object().key("mode").string(mode).key("output").open_string();
}

void JsonReport::end_run(const RunResult& r) {
    json_.close_string();
    json_.key("instructions").number(r.instructions).key("t_states").number(r.t_states);
    json_.key("memory_accesses").number(r.memory_accesses).key("seconds").number(r.seconds);
    json_.key("ending").string(ending_name(r.ending)).key("exit_status");
    // A run stopped by a fault or a limit has no status of its own; the field's default 0 would
    // read as success.
    if (program_exited(r.ending)) {
        json_.number(r.exit_status);
    } else {
        json_.null();
    }
    json_.key("demand_faults").number(r.demand_faults).key("registers").open_object();
    for (size_t i = 0; i < r.registers.values.size(); ++i) {
        json_.key(kRegisterNames[i]).number(r.registers.values[i]);
    }
    // Both are page masks written as plain numbers: pages 0 and 15 give 0x8001, so 32769.
    json_.close_object().key("touched_pages").number(r.touched).key("accessed_pages").number(r.accessed);
    // Holds one entry at most, as a reported fault ends the run; faults that --demand resolved are
    // only counted in demand_faults.
    json_.key("faults").open_array();
    if (r.fault) {
        fault(*r.fault);
    }
    json_.close_array();
    trace(r);
    json_.close_object();
}

void JsonReport::fault(const FaultReport& f) {
    json_.open_object().key("address").number(f.address).key("access").string(access_name(f.access));
    json_.key("instruction_address").number(f.instruction_address).key("bytes").open_array();
    for (const uint8_t byte : f.bytes) {
        json_.number(byte);
    }
    json_.close_array().key("disassembly").string(f.disassembly).key("explanation").string(f.explanation);
    json_.key("undone").boolean(f.undone).key("writes").open_array();
    for (const InstructionWrite& w : f.writes) {
        json_.open_object().key("address").number(w.address).key("value").number(w.value);
        json_.key("before").number(w.before).close_object();
    }
    json_.close_array().close_object();
}

void JsonReport::trace(const RunResult& r) {
    json_.key("trace").open_array();
    // The machine pushes to trace and trace_results together, with a 0 for a fault, so one index
    // serves both even though faults print no result.
    for (size_t i = 0; i < r.trace.size(); ++i) {
        const hostkit::Event& e = r.trace[i];
        if (e.kind == hostkit::Event::Kind::Fault) {
            json_.open_object().key("call").string("fault").key("address").number(e.address).close_object();
            continue;
        }
        // Bit 0 of the flags is the bus call's direction.
        json_.open_object().key("call").string((e.flags & 1u) ? "read" : "write").key("address").number(e.address);
        json_.key("data").number(e.data).key("flags").number(e.flags).key("returned").number(r.trace_results[i]);
        json_.close_object();
    }
    json_.close_array();
}

void JsonReport::finish(const std::string& difference) {
    if (compare_) {
        json_.key("difference");
        // Agreement becomes null, so a string here means the runs differ.
        if (difference.empty()) {
            json_.null();
        } else {
            json_.string(difference);
        }
        json_.close_object();
    }
    out_ << "\n";
}

}  // namespace plughost_run
