// The output files of one run, written whole or not at all.
//
// A command names every output it will write in one OutputSet before it
// does any work.  Two paths that name one file are refused then, whatever
// their spelling: a link, "./", a hard link, "-" beside /dev/stdout or
// beside the file standard output was sent to.  Identity is the device and
// inode after following links, and for a file still to be made its
// folder's identity and its name.
//
// Each regular file is written as a temporary file in its folder (flushed
// to the disk, with the old file's mode and, where the system allows, its
// owner); the temporaries are renamed over their targets only once every
// output is written, so a failure on the way leaves every target as it
// was.  A symbolic link is followed and its target replaced.  On POSIX
// systems that is settled when the output is named: its folder is opened
// then, and the temporary is made in it (O_EXCL, O_NOFOLLOW) and renamed
// within it, so that a link or a file put at the path while the command
// runs is replaced, never followed, and the mode and owner kept are those
// the file had then.  A device or
// a FIFO is written into, never replaced, and so is a file with other
// names (hard links), so that they stay one file (on POSIX systems only if
// it is still the file named, opened in that folder); these and standard
// output ("-") are written at commit, after the temporaries and before the
// renames, so that their failure too leaves the files as they were.  A
// temporary file is removed when SIGINT, SIGTERM, SIGHUP, SIGQUIT or
// SIGPIPE ends the run (on POSIX systems).
//
//     OutputSet outputs;
//     const size_t png = outputs.add(png_path, "-o");
//     const size_t image = outputs.add(image_path, "--save-image");
//     ... the run ...
//     outputs.put(png, png_bytes);
//     outputs.put(image, image_bytes);
//     outputs.commit();
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_platform.h"

namespace plughost {

// Throws Failure when path is "-" and standard output is a terminal: the
// bytes are a picture or an image, not text.  Commands call it before they
// start, so that nothing is done for output that would be refused.
void refuse_terminal_output(const std::string& path, std::string_view what);

class OutputSet {
public:
    OutputSet() = default;
    // A set not committed removes the temporary files it wrote.
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Names an output: path, "-" for standard output, and the option that
    // named it, for messages.  Throws Failure for a folder, a missing
    // folder, or a file an output added before names too ("-o 'keep.png'
    // and --save-image './keep.png' name the same file").  Returns the
    // output's slot for put.
    size_t add(const std::string& path, std::string_view option);

    // The output's bytes, once: a regular file's go to its temporary file
    // now; the others are kept for commit.  Throws Failure naming the path.
    void put(size_t slot, std::span<const uint8_t> bytes);
    void put(size_t slot, std::vector<uint8_t>&& bytes);
    void put(size_t slot, std::string_view text);
    // The same with no copy kept for commit: bytes must stay as they are
    // until commit returns (a memory image saved to a device).
    void put_borrowed(size_t slot, std::span<const uint8_t> bytes);

    // Writes standard output, the devices, FIFOs and files with other
    // names, in the order added, then renames each temporary over its
    // target.  Every output must have been put.  Throws Failure naming the
    // output that failed; a failure before the renames leaves every target
    // as it was.
    void commit();

private:
    struct Output {
        output_platform::Target target;
        std::string option;
        bool put = false;
        std::string temporary;       // a regular file's, once put
        std::vector<uint8_t> bytes;  // the others', once put
        std::span<const uint8_t> borrowed;
        bool is_borrowed = false;
    };
    Output& unput(size_t slot);
    void discard() noexcept;

    std::vector<Output> outputs_;
    bool committed_ = false;
};

// One output on its own: a set of one, committed.  Throws Failure naming
// the path and the system's reason.
void write_output(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace plughost
