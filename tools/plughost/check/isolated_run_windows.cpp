// Windows has no fork: each piece of work runs in plughost started again
// in its child mode (the job's child_args, child_mode.h), inside a job
// object, so that a time-out ends the child and everything it started, and
// a crash ends only that child.  The job object is closed with the parent
// (kill on close), so a plughost that is itself ended takes its checks with
// it.  The report comes back on the child's standard output, the secret
// goes to it on its standard input once the report is whole.
//
// The child runs under the token of child_token.h; the only handles it
// gets are its own pipes and standard error, inherited.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "child_token.h"
#include "contract/case_note.h"
#include "hostkit/hex_text.h"
#include "hostkit/plugin_library.h"
#include "isolated_run.h"
#include "report_frame.h"
#include "report_secret.h"
#include "tools/common/cli/failure.h"

namespace plughost {

namespace {

using Clock = std::chrono::steady_clock;

// Room for any report, so a child never waits for the parent to read.
constexpr DWORD kPipeBytes = 1u << 20;
constexpr int kStartAttempts = 5;
constexpr DWORD kTickMilliseconds = 10;

struct Running {
    size_t index = 0;
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE pipe = nullptr;
    HANDLE secret_pipe = nullptr;  // to the child's standard input, until sent
    Clock::time_point start;
    std::string bytes;
    std::string secret;
    // Shared with the child by name: the case it is on, how it crashed,
    // how long its work took.  Read once it has ended.
    HANDLE board_mapping = nullptr;
    contract::CaseBoard* board = nullptr;
    bool flooded = false;  // sent more than kMostReportBytes
};

// A mapping for one child's board, under a name no other child can guess
// (so no library can scribble on another check's board), zeroed.
HANDLE new_board(std::string* name, contract::CaseBoard** board) {
    *name = "Local\\plughost-case-" + std::to_string(GetCurrentProcessId()) + "-" + new_secret().substr(0, 32);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(sizeof(contract::CaseBoard)), name->c_str());
    *board = mapping ? static_cast<contract::CaseBoard*>(
                           MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(contract::CaseBoard)))
                     : nullptr;
    if (mapping && !*board) {
        CloseHandle(mapping);
        mapping = nullptr;
    }
    return mapping;
}

void drop_board(Running& r) {
    if (r.board) {
        UnmapViewOfFile(r.board);
        r.board = nullptr;
    }
    if (r.board_mapping) {
        CloseHandle(r.board_mapping);
        r.board_mapping = nullptr;
    }
}

// One argument as the C runtime's parser reads it back: quoted, with
// backslashes doubled only where they precede a quote.
std::string quoted_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        return arg;
    }
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string self_path() {
    std::vector<char> name(32768);
    const DWORD n = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n == name.size()) {
        throw Failure("cannot find its own program file: " + hostkit::windows_error_text(GetLastError()));
    }
    return std::string(name.data(), n);
}

void read_available(Running& r) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(r.pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) {
            return;
        }
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(r.pipe, chunk.data(), available, &got, nullptr) || got == 0) {
            return;
        }
        r.bytes.append(chunk.data(), got);
        if (r.bytes.size() > kMostReportBytes) {
            r.flooded = true;
            return;
        }
    }
}

// The child's ends of its pipes, inheritable, and plughost's, not.
struct ChildPipes {
    HANDLE report_read = nullptr;
    HANDLE report_write = nullptr;
    HANDLE secret_read = nullptr;
    HANDLE secret_write = nullptr;
    HANDLE error_copy = nullptr;  // standard error, for the library's printing
};

ChildPipes make_pipes() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ChildPipes p;
    if (!CreatePipe(&p.report_read, &p.report_write, &inherit, kPipeBytes)) {
        throw Failure("cannot make a pipe: " + hostkit::windows_error_text(GetLastError()));
    }
    SetHandleInformation(p.report_read, HANDLE_FLAG_INHERIT, 0);
    if (!CreatePipe(&p.secret_read, &p.secret_write, &inherit, 0)) {
        const DWORD error = GetLastError();
        CloseHandle(p.report_read);
        CloseHandle(p.report_write);
        throw Failure("cannot make a pipe: " + hostkit::windows_error_text(error));
    }
    SetHandleInformation(p.secret_write, HANDLE_FLAG_INHERIT, 0);
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &p.error_copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return p;
}

// The child's command line: plughost, the job's arguments, and where its
// board is when it has one.
std::string command_line(const std::string& program, const IsolatedJob& job, const std::string& board_name) {
    std::string command = quoted_argument(program);
    for (const std::string& arg : job.child_args) {
        command += " " + quoted_argument(arg);
    }
    if (!board_name.empty()) {
        command += " --case-board " + quoted_argument(board_name);
    }
    return command;
}

// One try at the child, suspended, in a job object that kills it on close:
// under the token while there is one, otherwise with plughost's own.  The
// job object, or null with the error in *error.
HANDLE create_in_job(const std::string& program, std::string& command, STARTUPINFOA& startup, ChildToken& token,
                     PROCESS_INFORMATION* info, DWORD* error) {
    HANDLE job_object = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const bool job_ready =
        job_object != nullptr &&
        SetInformationJobObject(job_object, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    bool made = false;
    if (job_ready && token.token) {
        made = CreateProcessAsUserA(token.token, program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                    CREATE_SUSPENDED, nullptr, nullptr, &startup, info);
        if (!made && GetLastError() == ERROR_PRIVILEGE_NOT_HELD) {
            // The token refused outright: this child and the rest run
            // with plughost's own, and the reports say so.
            const std::string why = "CreateProcessAsUser: " + hostkit::windows_error_text(GetLastError());
            for (ContainmentPart& p : token.parts) {
                if (p.name != "job object" && p.missing.empty()) {
                    p.missing = why;
                }
            }
            CloseHandle(token.token);
            token.token = nullptr;
        }
    }
    if (job_ready && !made && !token.token) {
        made = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                              nullptr, &startup, info);
    }
    *error = GetLastError();
    if (!made && job_object) {
        CloseHandle(job_object);
        job_object = nullptr;
    }
    return job_object;
}

Running start(const IsolatedJob& job, size_t index, const std::string& program, ChildToken& token) {
    const ChildPipes pipes = make_pipes();
    std::string board_name;
    contract::CaseBoard* board = nullptr;
    HANDLE board_mapping = new_board(&board_name, &board);
    std::string command = command_line(program, job, board_mapping ? board_name : std::string());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipes.secret_read;
    startup.hStdOutput = pipes.report_write;
    startup.hStdError = pipes.error_copy;
    PROCESS_INFORMATION info{};
    HANDLE job_object = nullptr;
    DWORD error = 0;
    // A start can fail for a moment on a loaded machine (Wine's server says
    // "Internal error" when many processes start at once): a few tries, a
    // little apart, before the whole run is given up.
    for (int attempt = 0; attempt < kStartAttempts && !job_object; ++attempt) {
        if (attempt > 0) {
            Sleep(static_cast<DWORD>(50 * attempt));
        }
        job_object = create_in_job(program, command, startup, token, &info, &error);
    }
    CloseHandle(pipes.report_write);
    CloseHandle(pipes.secret_read);
    if (pipes.error_copy) {
        CloseHandle(pipes.error_copy);
    }
    if (!job_object) {
        CloseHandle(pipes.report_read);
        CloseHandle(pipes.secret_write);
        if (board) {
            UnmapViewOfFile(board);
        }
        if (board_mapping) {
            CloseHandle(board_mapping);
        }
        throw Failure("cannot start a process: " + hostkit::windows_error_text(error));
    }
    // In the job before it runs a single instruction of the library.
    AssignProcessToJobObject(job_object, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    return Running{index, info.hProcess, job_object, pipes.report_read, pipes.secret_write, Clock::now(), {},
                   {},    board_mapping, board};
}

std::string ending(DWORD code) {
    struct Known {
        DWORD code;
        const char* what;
    };
    static constexpr Known kKnown[] = {
        {0xC0000005u, "an access violation"}, {0xC000001Du, "an illegal instruction"},
        {0xC00000FDu, "a stack overflow"},    {0xC0000094u, "an integer division by zero"},
        {0x80000003u, "a breakpoint"},        {0xC0000409u, "a failed stack check"},
    };
    const std::string hex = hostkit::hex32(code);
    for (const Known& k : kKnown) {
        if (k.code == code) {
            return std::string("killed by ") + k.what + " (" + hex + ")";
        }
    }
    if (code >= 0xC0000000u) {
        return std::string("killed by exception ") + hex;
    }
    return "exited with status " + std::to_string(code);
}

// Once the report is whole the child gets its secret, once.
void send_secret_when_due(Running& r) {
    std::string text;
    if (!r.secret_pipe || !parse_report(r.bytes, {}, &text)) {
        return;
    }
    r.secret = new_secret();
    DWORD wrote = 0;
    WriteFile(r.secret_pipe, r.secret.data(), static_cast<DWORD>(r.secret.size()), &wrote, nullptr);
    CloseHandle(r.secret_pipe);
    r.secret_pipe = nullptr;
}

IsolatedResult finish(Running& r, bool timed_out, unsigned timeout_seconds, const ChildToken& token) {
    read_available(r);
    if (r.secret_pipe) {
        CloseHandle(r.secret_pipe);
        r.secret_pipe = nullptr;
    }
    DWORD code = 0;
    GetExitCodeProcess(r.process, &code);
    // Whatever the child started goes with it.
    TerminateJobObject(r.job, 1);
    CloseHandle(r.pipe);
    CloseHandle(r.process);
    CloseHandle(r.job);
    std::string how = ending(code);
    std::string during;
    double own_seconds = -1;
    if (r.board) {
        const contract::CaseBoard board = *r.board;
        if (const std::string cause = contract::crash_cause(board); !cause.empty() && code >= 0xC0000000u) {
            how += " (" + cause + ")";
        }
        during = contract::describe_case(board);
        own_seconds = static_cast<double>(board.run_nanoseconds) / 1e9;
    }
    drop_board(r);
    IsolatedResult result = judge_child(r.bytes, r.secret, timed_out, code == 0, how, timeout_seconds);
    if (r.flooded) {
        result.reported = false;
        result.output.clear();
        result.why = flooded_reason();
    }
    result.containment = token.parts;
    const double wall = std::chrono::duration<double>(Clock::now() - r.start).count();
    result.seconds = result.reported && own_seconds > 0 && own_seconds <= wall ? own_seconds : wall;
    result.why = with_case(result.why, during);
    return result;
}

}  // namespace

unsigned available_processors() { return std::max(1u, std::thread::hardware_concurrency()); }

void run_isolated(std::span<const IsolatedJob> jobs, unsigned parallel, unsigned timeout_seconds,
                  const std::function<void(size_t, IsolatedResult)>& done) {
    // A crashing child ends quietly, with no dialog box and no debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::string program = self_path();
    const auto limit = std::chrono::seconds(timeout_seconds);
    ChildToken token = make_child_token();
    std::vector<Running> running;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        while (running.size() < std::clamp(parallel, 1u, kMostRunning) && next < jobs.size()) {
            running.push_back(start(jobs[next], next, program, token));
            ++next;
        }
        std::vector<HANDLE> processes;
        for (const Running& r : running) {
            processes.push_back(r.process);
        }
        WaitForMultipleObjects(static_cast<DWORD>(std::min<size_t>(processes.size(), MAXIMUM_WAIT_OBJECTS)),
                               processes.data(), FALSE, kTickMilliseconds);
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            read_available(r);
            send_secret_when_due(r);
            bool ended = WaitForSingleObject(r.process, 0) == WAIT_OBJECT_0;
            const bool timed_out = !ended && Clock::now() - r.start >= limit;
            if (timed_out || (!ended && r.flooded)) {
                TerminateJobObject(r.job, 1);
                WaitForSingleObject(r.process, 5000);  // bounded: the job is already ended
                ended = true;
            }
            if (!ended) {
                ++i;
                continue;
            }
            Running over = std::move(r);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(over.index, finish(over, timed_out, timeout_seconds, token));
        }
    }
    if (token.token) {
        CloseHandle(token.token);
    }
}

}  // namespace plughost
