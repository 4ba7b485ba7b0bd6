// Which case a check is on, and which call of the plug-in is in progress,
// kept on a board that whoever runs the check can read after the check's
// process crashed or hung: plughost check puts the board in memory it
// shares with each check's child.  Noting costs a few stores (a pattern is
// copied only when it changes), so a run of a million calls keeps it
// current; the reader does the formatting.
//
// Only the thread that put the board up notes on it, so calls made from
// other threads at once (concurrent-calls) neither race nor cost anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace contract {

// A plain layout of fixed size: the reader treats every field as untrusted,
// since the library under test shares the writer's address space.
struct CaseBoard {
    static constexpr size_t kTextBytes = 400;
    static constexpr size_t kValues = 6;
    static constexpr size_t kArgs = 8;

    // The case: a pattern whose holes take values in order, %u as a decimal
    // number, %x as 0x and eight hex digits.
    uint32_t text_length;
    char text[kTextBytes];
    uint32_t value_count;
    uint32_t values[kValues];
    // The export being called (a PluginCall), and its arguments.
    uint32_t call;
    uint64_t args[kArgs];
    // Set by the runner's crash handler: the signal, and whether the fault
    // was the fetch of an instruction at a null address (a call through a
    // null function pointer).
    uint32_t crash_signal;
    uint32_t null_call;
    uint64_t crash_address;
    // The runner's own: how long the work took in the child, for a time
    // that is the check's own and not its wait behind other children.
    uint64_t run_nanoseconds;
};

enum class PluginCall : uint32_t { None, MmuInit, MmuAccess, Blit };

// From here on this thread notes on board; null: nowhere (the default, as
// in the test suites, which run every check in their own process).
void use_case_board(CaseBoard* board);

// The case about to run, as text, or as a pattern (a string literal: it is
// copied only when it differs from the last) and its values.
void note_case(std::string_view text);
void note_case(const char* pattern, std::initializer_list<uint32_t> values);

// The plug-in call in progress, for the length of a scope; the one it
// interrupts (a call from inside a callback) comes back at its end.
class CallNoted {
public:
    CallNoted(PluginCall call, std::initializer_list<uint64_t> args);
    ~CallNoted();
    CallNoted(const CallNoted&) = delete;
    CallNoted& operator=(const CallNoted&) = delete;

private:
    CaseBoard* board_;
    uint32_t saved_call_ = 0;
    uint64_t saved_args_[CaseBoard::kArgs] = {};
};

// What the crash handler saw, in words: "a call through a null function
// pointer"; empty when it saw nothing it could name.
std::string crash_cause(const CaseBoard& board);

// The board as a reader sees it: "case 'cell (-3,-3)', in glyphblit(width
// 12, height 12, x -3, y -3, code 0, color 0xffffffff)"; empty when nothing
// was noted.  Bounded, and printable whatever the board holds.
std::string describe_case(const CaseBoard& board);

}  // namespace contract
