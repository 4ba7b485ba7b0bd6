// plughost walk: addresses translated by the MMU plug-in over a memory
// image, with the bus trace of each walk and its result or fault.
#include <array>
#include <iostream>

#include "image_host.h"
#include "image_loading.h"
#include "tools/plughost/cli/hex.h"
#include "tools/plughost/cli/json_text.h"
#include "tools/plughost/cli/output_file.h"
#include "tools/plughost/cli/plugins.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/readers/number.h"
#include "tools/plughost/readers/page_tables.h"

namespace plughost {

namespace {

constexpr const char* kHelp =
    "usage: plughost walk --image FILE --dirbase ADDR [--base PHYS]\n"
    "                     [--read | --write DATA] [--flags FLAGS] [--save IMAGE] [--json] VADDR...\n"
    "\n"
    "Translates each virtual address through the MMU plug-in over a raw\n"
    "physical-memory image and prints the bus trace of the walk, each call with\n"
    "the value the bus returned, then the result or the fault and why.  The\n"
    "addresses are walked in order over one copy of the image in memory, so an\n"
    "accessed bit set by one walk is seen by the next; the file itself is never\n"
    "changed (--save writes the copy elsewhere).  A bus access outside the image\n"
    "is answered with 0 and marked, and the walk goes on.  A fault is a result,\n"
    "not an error: the exit status is 0 once every address was walked.\n"
    "Numbers are decimal, or hex with 0x.\n"
    "\n"
    "  --image FILE     the memory image; its first byte is physical address PHYS\n"
    "  --dirbase ADDR   physical address of the page directory\n"
    "  --base PHYS      physical address of the image's first byte (default: 0)\n"
    "  --read           read a byte at each address (the default)\n"
    "  --write DATA     write DATA (its low 8 bits reach memory) to each address\n"
    "  --flags FLAGS    the caller's whole flags word instead of --read or --write:\n"
    "                   bit 0 set reads, clear writes; the other bits go to the\n"
    "                   plug-in as given (bit 1, the control register, is refused)\n"
    "  --save IMAGE     write the image as the walks left it, accessed bits set\n"
    "  --json           print the walks as a JSON array, for scripts\n";

constexpr std::array kOptions{
    OptionSpec{"--image", true}, OptionSpec{"--dirbase", true}, OptionSpec{"--base", true}, OptionSpec{"--read", false},
    OptionSpec{"--write", true}, OptionSpec{"--flags", true},   OptionSpec{"--save", true}, OptionSpec{"--json", false},
};

std::string why_fault(const readers::Translation& t, bool read) {
    using Outcome = readers::Translation::Outcome;
    const std::string dir =
        "directory entry " + std::to_string(t.directory_index) + " at " + hex32(t.directory_entry_at);
    const std::string table = "page-table entry " + std::to_string(t.table_index) + " at " + hex32(t.table_entry_at);
    switch (t.outcome) {
        case Outcome::DirectoryOutside:
            return dir + " lies outside the image (the bus answered 0)";
        case Outcome::TableOutside:
            return table + " lies outside the image (the bus answered 0)";
        case Outcome::DirectoryMiss:
            return dir + " is " + hex32(t.directory_entry) + ", not present";
        case Outcome::TableMiss:
            return table + " is " + hex32(t.table_entry) + ", not present";
        case Outcome::NoPermission:
            return table + " is " + hex32(t.table_entry) + ", which does not allow " + (read ? "reads" : "writes");
        case Outcome::Mapped:
            break;
    }
    return table + " is " + hex32(t.table_entry) +
           ", which allows the access: the plug-in faulted where the tables map the page";
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

struct Walk {
    uint32_t address;
    std::vector<HostCall> calls;
    bool faulted;
    uint32_t result;
    readers::Translation before;
};

void print_text(const Walk& w, bool read, uint32_t data, uint32_t flags, bool show_flags) {
    std::cout << (read ? "read " : "write ") << hex32(w.address);
    if (!read) {
        std::cout << " data " << hex32(data);
    }
    if (show_flags) {
        std::cout << " flags " << hex32(flags);
    }
    std::cout << "\n";
    if (w.calls.empty()) {
        std::cout << "  (no calls)\n";
    }
    for (size_t i = 0; i < w.calls.size(); ++i) {
        const HostCall& c = w.calls[i];
        std::cout << "  " << i + 1 << ". " << hostkit::describe(c.event);
        if (c.event.kind == hostkit::Event::Kind::Bus) {
            std::cout << " -> " << hex32(c.returned) << (c.outside ? " (outside the image)" : "");
        }
        std::cout << "\n";
    }
    if (w.faulted) {
        std::cout << "  fault at " << hex32(w.address) << ": " << why_fault(w.before, read) << "\n";
        return;
    }
    std::cout << "  result " << hex32(w.result) << " from physical " << hex32(w.before.physical);
    if (w.before.outcome != readers::Translation::Outcome::Mapped) {
        std::cout << " (the tables say: " << why_fault(w.before, read) << ")";
    } else if (w.before.frame_outside) {
        std::cout << " (outside the image)";
    }
    std::cout << "\n";
}

void print_json(const std::vector<Walk>& walks, bool read, uint32_t data, uint32_t flags) {
    std::cout << "[";
    for (size_t n = 0; n < walks.size(); ++n) {
        const Walk& w = walks[n];
        std::cout << (n ? ",\n " : "\n ") << "{\"address\": " << w.address << ", \"access\": \""
                  << (read ? "read" : "write") << "\", \"data\": " << data << ", \"flags\": " << flags
                  << ", \"calls\": [";
        for (size_t i = 0; i < w.calls.size(); ++i) {
            const HostCall& c = w.calls[i];
            std::cout << (i ? ", " : "");
            if (c.event.kind == hostkit::Event::Kind::Fault) {
                std::cout << "{\"call\": \"fault\", \"address\": " << c.event.address << "}";
                continue;
            }
            std::cout << "{\"call\": \"" << ((c.event.flags & ACC_READ) ? "read" : "write")
                      << "\", \"address\": " << c.event.address << ", \"data\": " << c.event.data
                      << ", \"flags\": " << c.event.flags << ", \"returned\": " << c.returned
                      << ", \"outside_image\": " << bool_text(c.outside) << "}";
        }
        std::cout << "], ";
        if (w.faulted) {
            std::cout << "\"fault\": true, \"reason\": " << json_string(why_fault(w.before, read)) << "}";
        } else {
            std::cout << "\"fault\": false, \"result\": " << w.result << ", \"physical\": " << w.before.physical << "}";
        }
    }
    std::cout << (walks.empty() ? "]\n" : "\n]\n");
}

}  // namespace

int run_walk(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("walk", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (int(args.has("--read")) + int(args.has("--write")) + int(args.has("--flags")) > 1) {
        throw Failure("give one of --read, --write DATA and --flags FLAGS");
    }
    if (args.positionals.empty()) {
        throw Failure("give at least one virtual address to walk (see plughost walk --help)");
    }
    uint32_t flags = args.has("--write") ? 0u : ACC_READ;
    if (args.has("--flags")) {
        flags = number_option(args, "--flags");
        if (flags & ACC_CTRL) {
            throw Failure("--flags " + hex32(flags) +
                          " sets bit 1, a control-register access, which is not a walk (clear it)");
        }
    }
    if (args.value("--save") == "-") {
        // Standard output carries the walks; the image needs a file.
        throw Failure("--save needs a file name, not - (standard output holds the walks)");
    }
    const bool read = (flags & ACC_READ) != 0;
    const uint32_t data = args.has("--write") ? number_option(args, "--write") : 0u;
    std::vector<uint32_t> addresses;
    for (const std::string& text : args.positionals) {
        addresses.push_back(reading("virtual address", [&] { return readers::parse_u32(text); }));
    }
    ImageOptions opts = load_image_options(args);
    MmuPlugin mmu = load_mmu(find_plugin(args.plugins_dir, "pagewarden"));

    ImageHost host(opts.image);
    mmu.exports.init(&ImageHost::bus, &ImageHost::fault);
    contract::write_dirbase(mmu.exports, opts.dirbase);
    std::vector<Walk> walks;
    for (const uint32_t address : addresses) {
        // The tables as they stand before the access explain its outcome.
        const readers::Translation before = readers::translate(opts.image, opts.dirbase, address, read);
        host.calls.clear();
        const uint32_t result = mmu.exports.access(address, data, flags);
        const bool faulted = !host.calls.empty() && host.calls.back().event.kind == hostkit::Event::Kind::Fault;
        walks.push_back({address, host.calls, faulted, result, before});
        if (!args.has("--json")) {
            print_text(walks.back(), read, data, flags, args.has("--flags"));
        }
    }
    if (args.has("--json")) {
        print_json(walks, read, data, flags);
    }
    if (const auto save = args.value("--save")) {
        write_output(*save, opts.image.bytes());
    }
    return kExitOk;
}

}  // namespace plughost
