#include "case_note.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hostkit/hex_text.h"

namespace contract {

namespace {

CaseBoard* board_of_this_thread(CaseBoard* set = nullptr, bool setting = false) {
    // thread_local: only the thread that put the board up writes on it.
    constinit thread_local CaseBoard* board = nullptr;
    if (setting) {
        board = set;
    }
    return board;
}

constinit thread_local const char* last_pattern = nullptr;

void copy_text(CaseBoard& board, std::string_view text) {
    const size_t n = std::min(text.size(), CaseBoard::kTextBytes);
    std::memcpy(board.text, text.data(), n);
    board.text_length = static_cast<uint32_t>(n);
}

// The board's text as printable ASCII: anything else, a library's scribbles
// included, becomes '?'.
std::string printable(const char* text, size_t length) {
    std::string out(text, length);
    for (char& c : out) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return out;
}

std::string signed_text(uint64_t value) { return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value))); }

std::string call_text(const CaseBoard& b) {
    switch (static_cast<PluginCall>(b.call)) {
        case PluginCall::MmuInit:
            return std::string("eZ80cpummuki_init(") + (b.args[0] ? "a bus function" : "a null bus function") + ", " +
                   (b.args[1] ? "a fault function" : "a null fault function") + ")";
        case PluginCall::MmuAccess:
            return "eZ80cpummuki(address " + hostkit::hex32(static_cast<uint32_t>(b.args[0])) + ", data " +
                   hostkit::hex32(static_cast<uint32_t>(b.args[1])) + ", flags " +
                   hostkit::hex32(static_cast<uint32_t>(b.args[2])) + ")";
        case PluginCall::Blit:
            return "glyphblit(width " + signed_text(b.args[0]) + ", height " + signed_text(b.args[1]) + ", x " +
                   signed_text(b.args[2]) + ", y " + signed_text(b.args[3]) + ", code " + signed_text(b.args[4]) +
                   ", color " + hostkit::hex32(static_cast<uint32_t>(b.args[5])) + ")";
        case PluginCall::None:
            break;
    }
    return {};
}

}  // namespace

void use_case_board(CaseBoard* board) {
    board_of_this_thread(board, true);
    last_pattern = nullptr;
}

void note_case(std::string_view text) {
    CaseBoard* board = board_of_this_thread();
    if (!board) {
        return;
    }
    copy_text(*board, text);
    board->value_count = 0;
    last_pattern = nullptr;
}

void note_case(const char* pattern, std::initializer_list<uint32_t> values) {
    CaseBoard* board = board_of_this_thread();
    if (!board) {
        return;
    }
    if (pattern != last_pattern) {
        copy_text(*board, pattern);
        last_pattern = pattern;
    }
    size_t n = 0;
    for (const uint32_t v : values) {
        if (n < CaseBoard::kValues) {
            board->values[n++] = v;
        }
    }
    board->value_count = static_cast<uint32_t>(n);
}

CallNoted::CallNoted(PluginCall call, std::initializer_list<uint64_t> args) : board_(board_of_this_thread()) {
    if (!board_) {
        return;
    }
    saved_call_ = board_->call;
    std::memcpy(saved_args_, board_->args, sizeof saved_args_);
    size_t n = 0;
    for (const uint64_t a : args) {
        if (n < CaseBoard::kArgs) {
            board_->args[n++] = a;
        }
    }
    board_->call = static_cast<uint32_t>(call);
}

CallNoted::~CallNoted() {
    if (!board_) {
        return;
    }
    board_->call = saved_call_;
    std::memcpy(board_->args, saved_args_, sizeof saved_args_);
}

std::string crash_cause(const CaseBoard& board) {
    if (board.crash_signal != 0 && board.null_call != 0) {
        return "a call through a null function pointer";
    }
    return {};
}

std::string describe_case(const CaseBoard& board) {
    const size_t length = std::min<size_t>(board.text_length, CaseBoard::kTextBytes);
    const std::string pattern = printable(board.text, length);
    std::string text;
    size_t next_value = 0;
    const size_t values = std::min<size_t>(board.value_count, CaseBoard::kValues);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'u' || pattern[i + 1] == 'x') &&
            next_value < values) {
            const uint32_t v = board.values[next_value++];
            text += pattern[i + 1] == 'u' ? std::to_string(v) : hostkit::hex32(v);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    std::string out = text.empty() ? std::string() : "in case " + hostkit::quoted(text);
    if (const std::string call = call_text(board); !call.empty()) {
        out += (out.empty() ? "during " : ", during ") + call;
    }
    return out;
}

}  // namespace contract
