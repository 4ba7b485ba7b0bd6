#include <windows.h>

#include <io.h>
#include <chrono>
#include <cstdio>

#include "child_mode.h"
#include "contract/case_note.h"
#include "report_frame.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

HANDLE report_handle = nullptr;
HANDLE secret_handle = nullptr;
contract::CaseBoard* child_board = nullptr;
Clock::time_point child_began;

bool write_all(HANDLE handle, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
            wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

LONG WINAPI end_at_once(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (child_board && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        // The instruction itself in the null page: a call through a null
        // function pointer.
        const auto pc = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
        child_board->crash_signal = 11;
        child_board->null_call = pc < 4096 ? 1 : 0;
        child_board->crash_address = record->NumberParameters >= 2 ? record->ExceptionInformation[1] : pc;
    }
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void enter_child_mode(const std::string& board) {
    child_began = Clock::now();
    if (!board.empty()) {
        if (HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, board.c_str())) {
            child_board = static_cast<contract::CaseBoard*>(
                MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(contract::CaseBoard)));
            CloseHandle(mapping);  // the view keeps the memory
            contract::use_case_board(child_board);
        }
    }
    SetUnhandledExceptionFilter(end_at_once);
    // The pipe to the parent is kept aside; standard output becomes a copy
    // of standard error, for the library's own printing.
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &report_handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    secret_handle = GetStdHandle(STD_INPUT_HANDLE);
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}

void write_report(const std::string& text) {
    if (child_board) {
        child_board->run_nanoseconds = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - child_began).count());
        contract::use_case_board(nullptr);
    }
    if (!write_all(report_handle, frame_report(text))) {
        return;
    }
    // The secret comes only now that the report is whole, and the answer
    // proves that this code, not the library, sent it.
    std::string got;
    char buffer[128];
    DWORD n = 0;
    while (ReadFile(secret_handle, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        got.append(buffer, n);
    }
    write_all(report_handle, secret_answer(got));
}

}  // namespace plughost
