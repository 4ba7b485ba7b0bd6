#include "allocation_watch.h"
#include "checks.h"

namespace contract {

std::string_view scope_word(Scope scope) {
    switch (scope) {
        case Scope::Contract:
            return "contract";
        case Scope::Choice:
            return "choice";
        case Scope::Binary:
            return "binary";
    }
    return "contract";
}

std::string_view op_word(Call::Op op) {
    switch (op) {
        case Call::Op::Read:
            return "read";
        case Call::Op::Write:
            return "write";
        case Call::Op::Fault:
            return "fault";
        case Call::Op::Final:
            return "final";
    }
    return "read";
}

namespace {

// Every check's calls run under the allocation watch: the contract allows
// no allocation in any call, so whatever the check itself holds the
// plug-in to, an allocator call fails it too.
template <typename Check, typename Exports>
Outcome counted(const Check& check, const Exports& exports) {
    AllocationWatch watch;
    Outcome outcome = check.run(watch.watched(exports));
    if (const std::string allocation = watch.report(); !allocation.empty()) {
        outcome.message += (outcome.message.empty() ? "" : "\n") + allocation;
    }
    return outcome;
}

}  // namespace

Outcome run_check(const MmuCheck& check, const MmuExports& mmu) { return counted(check, mmu); }

Outcome run_check(const GlyphCheck& check, const GlyphExports& glyph) { return counted(check, glyph); }

}  // namespace contract
