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

Outcome run_check(const MmuCheck& check, const MmuExports& mmu) { return check.run(mmu); }

Outcome run_check(const GlyphCheck& check, const GlyphExports& glyph) { return check.run(glyph); }

}  // namespace contract
