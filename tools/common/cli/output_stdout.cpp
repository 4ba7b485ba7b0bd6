// The output set itself and standard output, the same on every system; the
// files are output_file.cpp's (output_file_windows.cpp's).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "failure.h"
#include "output_file.h"
#include "standard_streams.h"

#ifdef _WIN32
#include <io.h>
#define PLUGHOST_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define PLUGHOST_ISATTY(fd) isatty(fd)
#endif

namespace plughost {

using output_platform::Kind;

// Only the exact path "-" is tested, so a named file passes whatever standard output is. A pipe or
// a redirected file passes too, since isatty is false for both.
void refuse_terminal_output(const std::string& path, std::string_view what) {
    if (path == "-" && PLUGHOST_ISATTY(fileno(stdout))) {
        throw Failure("-o -: standard output is a terminal, and " + std::string(what) +
                      " is not written to one (redirect it, -o - > file.png, or give -o FILE)");
    }
}

namespace {

void write_standard_output(std::span<const uint8_t> bytes) {
    refuse_terminal_output("-", "binary data");
    std::FILE* out = stdout_in_binary();
    // fwrite may leave bytes in its buffer, so fflush is part of the test: a full disk may show
    // only there. errno is zeroed first so that an old error is not reported; if the failure sets
    // none, EIO stands in.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
        throw Failure(std::string("output to standard output cannot be written: ") +
                      std::strerror(errno ? errno : EIO));
    }
}

}  // namespace

OutputSet::~OutputSet() {
    if (!committed_) {
        discard();
    }
}

// Clearing each name makes a second call do nothing.
void OutputSet::discard() noexcept {
    for (Output& o : outputs_) {
        if (!o.temporary.empty()) {
            output_platform::remove_temporary(o.temporary);
            o.temporary.clear();
        }
    }
}

// Paths are compared by identity, not spelling, so two spellings of one file clash. The check
// comes before push_back, so a refused path leaves the set as it was. The slot returned is an
// index: 0 for the first output, 1 for the second.
size_t OutputSet::add(const std::string& path, std::string_view option) {
    output_platform::Target target = output_platform::inspect(path);
    for (const Output& o : outputs_) {
        if (o.target.identity == target.identity) {
            throw Failure(o.option + " " + quoted(o.target.path) + " and " + std::string(option) + " " + quoted(path) +
                          " name the same file; give each its own");
        }
    }
    outputs_.push_back({std::move(target), std::string(option), false, {}, {}, {}, false});
    return outputs_.size() - 1;
}

// The bounds test comes first, so a bad slot is never used as an index. A failed commit sets
// committed_ as well, so nothing can be put after it.
OutputSet::Output& OutputSet::unput(size_t slot) {
    if (slot >= outputs_.size() || outputs_[slot].put || committed_) {
        throw std::logic_error("OutputSet::put: no such output, or put twice");
    }
    return outputs_[slot];
}

// A replaced file's bytes reach the disk here, so a full disk shows before commit touches any
// target; other kinds wait in memory as a copy. put is set last, so a throw leaves the slot open.
void OutputSet::put(size_t slot, std::span<const uint8_t> bytes) {
    Output& o = unput(slot);
    if (o.target.kind == Kind::Replaced) {
        o.temporary = output_platform::write_temporary(o.target, bytes);
    } else {
        o.bytes.assign(bytes.begin(), bytes.end());
    }
    o.put = true;
}

void OutputSet::put(size_t slot, std::vector<uint8_t>&& bytes) {
    Output& o = unput(slot);
    if (o.target.kind == Kind::Replaced) {
        o.temporary = output_platform::write_temporary(o.target, bytes);
    } else {
        o.bytes = std::move(bytes);
    }
    o.put = true;
}

// For kinds other than Replaced only the view is kept, so the caller's bytes must stay alive and
// unchanged until commit.
void OutputSet::put_borrowed(size_t slot, std::span<const uint8_t> bytes) {
    Output& o = unput(slot);
    if (o.target.kind == Kind::Replaced) {
        o.temporary = output_platform::write_temporary(o.target, bytes);
    } else {
        o.borrowed = bytes;
        o.is_borrowed = true;
    }
    o.put = true;
}

void OutputSet::put(size_t slot, std::string_view text) {
    put(slot, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OutputSet::commit() {
    // A missing put throws before anything is written, and committed_ stays false, so the
    // destructor still removes the temporaries.
    for (const Output& o : outputs_) {
        if (!o.put) {
            throw std::logic_error("OutputSet::commit: output " + o.target.path + " was never put");
        }
    }
    try {
        // Streams and devices first: they cannot be taken back, and a file
        // with other names is written over last of all, since it cannot be
        // either; then the renames, which do not fail but for a system
        // error.
        for (const Kind kind : {Kind::Stream, Kind::Into, Kind::Linked}) {
            for (Output& o : outputs_) {
                if (o.target.kind != kind) {
                    continue;
                }
                const std::span<const uint8_t> bytes = o.is_borrowed ? o.borrowed : std::span<const uint8_t>(o.bytes);
                if (kind == Kind::Stream) {
                    write_standard_output(bytes);
                } else {
                    output_platform::write_into(o.target, bytes);
                }
                o.bytes = {};
            }
        }
        for (Output& o : outputs_) {
            if (!o.temporary.empty()) {
                const std::string temporary = std::move(o.temporary);
                o.temporary.clear();
                output_platform::rename_temporary(temporary, o.target);
            }
        }
    } catch (...) {
        // What already went to a stream or device stays written. With committed_ true the
        // destructor skips its discard and later puts are refused.
        discard();
        committed_ = true;
        throw;
    }
    committed_ = true;
}

void write_output(const std::string& path, std::span<const uint8_t> bytes) {
    OutputSet set;
    const size_t slot = set.add(path, "");
    set.put(slot, bytes);
    set.commit();
}

}  // namespace plughost
