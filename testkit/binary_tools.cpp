/*
 * Answers questions about a binary by running nm or readelf in a shell and picking names out of
 * the printed text. Each query quotes the path, runs the tool through run_tool and parses the
 * output only if the exit status was 0. A failed query returns an empty container, just as one
 * with no matches does; only the error string tells them apart. It is left untouched on success,
 * so callers should pass it in empty.
 */
#include "binary_tools.h"

#include <cstdio>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace testkit {

namespace {

std::string quoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) {
        // Nothing is special to the shell inside single quotes but the quote itself, so that one
        // is closed, escaped and reopened: a'b becomes 'a'\''b'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs tool on path; error names the command when it fails.
bool run_tool(const std::string& command, std::string* out, std::string* error) {
    // Merging stderr into the pipe puts the tool's own diagnostics in the error message.
    CommandOutput r = run_command(command + " 2>&1");
    if (r.status != 0) {
        if (error) {
            *error = "`" + command + "` failed (status " + std::to_string(r.status) + "): " + r.text;
        }
        return false;
    }
    *out = std::move(r.text);
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The last field of nm's lines: "0000 T name" or "   U name".
std::set<std::string> nm_names(const std::string& text) {
    std::set<std::string> names;
    for (const std::string& line : lines(text)) {
        std::istringstream fields(line);
        std::string field, last;
        // Undefined symbols have no address column, so the name is found by being last, not by its
        // position.
        while (fields >> field) {
            last = field;
        }
        if (!last.empty()) {
            names.insert(last);
        }
    }
    return names;
}

// The binutils that read this build's target: a cross build names its own.
#if !defined(TESTKIT_NM)
#define TESTKIT_NM "nm"
#endif
#if !defined(TESTKIT_READELF)
#define TESTKIT_READELF "readelf"
#endif
// Quoting makes the whole macro one shell word: it can hold a path with spaces, but not a command
// with arguments.
const std::string nm = quoted(TESTKIT_NM);
const std::string readelf = quoted(TESTKIT_READELF);

}  // namespace

CommandOutput run_command(const std::string& command) {
    CommandOutput r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return r;
    }
    char buffer[4096];
    size_t n;
    // Read to end of file before pclose, since closing early could kill a command that is still
    // writing.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.text.append(buffer, n);
    }
    const int status = pclose(pipe);
#if defined(_WIN32)
    r.status = status;
#else
    // pclose gives a wait status, not an exit code. A command killed by a signal becomes -1, which
    // run_tool treats as failure.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return r;
}

std::set<std::string> defined_dynamic_symbols(const std::string& path, std::string* error) {
    std::string out;
    return run_tool(nm + " -D --defined-only " + quoted(path), &out, error) ? nm_names(out) : std::set<std::string>{};
}

std::set<std::string> undefined_dynamic_symbols(const std::string& path, std::string* error) {
    std::string out;
    return run_tool(nm + " -D --undefined-only " + quoted(path), &out, error) ? nm_names(out) : std::set<std::string>{};
}

std::set<std::string> all_symbols(const std::string& path, std::string* error) {
    std::string out;
    // Without -D nm reads the regular symbol table, and -a adds debugger-only symbols.
    return run_tool(nm + " -a " + quoted(path), &out, error) ? nm_names(out) : std::set<std::string>{};
}

std::vector<std::string> needed_libraries(const std::string& path, std::string* error) {
    std::string out;
    std::vector<std::string> needed;
    if (!run_tool(readelf + " -d " + quoted(path), &out, error)) {
        return needed;
    }
    for (const std::string& line : lines(out)) {
        // 0x0000000000000001 (NEEDED)  Shared library: [libc.so.6]
        if (line.find("(NEEDED)") == std::string::npos) {
            continue;
        }
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            // For [libc.so.6] the brackets are 10 apart, so 9 characters are taken.
            needed.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return needed;
}

std::set<std::string> section_names(const std::string& path, std::string* error) {
    std::string out;
    std::set<std::string> names;
    // -W keeps each section header on one line, which the parsing below relies on.
    if (!run_tool(readelf + " -W -S " + quoted(path), &out, error)) {
        return names;
    }
    for (const std::string& line : lines(out)) {
        // "  [ 5] .text  PROGBITS ..."
        const size_t close = line.find(']');
        if (line.find('[') == std::string::npos || close == std::string::npos) {
            continue;
        }
        // Fields are counted from after the bracket because "[ 5]" holds a space and "[12]" does
        // not.
        std::istringstream fields(line.substr(close + 1));
        std::string name;
        // The dot test drops the column heading and the unnamed section 0, whose first field is
        // its type.
        if (fields >> name && name[0] == '.') {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace testkit
