// plughost walk: addresses translated by the MMU plug-in over a memory
// image, with the bus trace of each walk and its result or fault.
#include <array>
#include <iostream>

#include "commands.h"
#include "hex.h"
#include "image_host.h"
#include "image_loading.h"
#include "number.h"
#include "page_tables.h"
#include "plugins.h"

namespace plughost {

namespace {

constexpr const char* kHelp =
    "usage: plughost walk --image FILE --dirbase ADDR [--base PHYS] [--read | --write DATA] VADDR...\n"
    "\n"
    "Translates each virtual address through the MMU plug-in over a raw\n"
    "physical-memory image and prints the bus trace of the walk, then the\n"
    "result or the fault and why.  The addresses are walked in order over one\n"
    "copy of the image in memory, so an accessed bit set by one walk is seen by\n"
    "the next; the file itself is never changed.  A fault is a result, not an\n"
    "error: the exit status is 0 once every address was walked.\n"
    "Numbers are decimal, or hex with 0x.\n"
    "\n"
    "  --image FILE     the memory image; its first byte is physical address PHYS\n"
    "  --dirbase ADDR   physical address of the page directory\n"
    "  --base PHYS      physical address of the image's first byte (default: 0)\n"
    "  --read           read a byte at each address (the default)\n"
    "  --write DATA     write DATA (its low 8 bits reach memory) to each address\n";

constexpr std::array kOptions{
    OptionSpec{"--image", true}, OptionSpec{"--dirbase", true}, OptionSpec{"--base", true},
    OptionSpec{"--read", false}, OptionSpec{"--write", true},
};

// Puts a translation's outcome into words, quoting the entry that decided it. run_walk uses it for
// a fault and also for a result the tables would not have given, so the text speaks of the tables
// rather than of what the plug-in did.
std::string why_fault(const readers::Translation& t, bool read) {
    using Outcome = readers::Translation::Outcome;
    const std::string dir = "directory entry " + std::to_string(t.directory_index) + " at " +
                            hex32(t.directory_entry_at) + " is " + hex32(t.directory_entry);
    // Built for every outcome, but a directory miss returns without it, since the walk then never
    // got as far as a table entry.
    const std::string table = "page-table entry " + std::to_string(t.table_index) + " at " + hex32(t.table_entry_at) +
                              " is " + hex32(t.table_entry);
    switch (t.outcome) {
        case Outcome::DirectoryMiss:
            return dir + ", not present";
        case Outcome::TableMiss:
            return table + ", not present";
        case Outcome::NoPermission:
            return table + ", which does not allow " + (read ? "reads" : "writes");
        case Outcome::Mapped:
            break;
    }
    // Reached only for Mapped, when the plug-in reported a fault that the tables do not account
    // for.
    return table + ", which allows the access: the plug-in faulted where the tables map the page";
}

}  // namespace

// Checks the whole command line before it loads the image and the plug-in, then handles one
// address at a time: translate it from the tables, let the plug-in access it, and print both
// views. Bad arguments and walks that leave the image end the command with a Failure; faults are
// only printed.
int run_walk(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("walk", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (args.has("--read") && args.has("--write")) {
        throw Failure("plughost walk: give --read or --write DATA, not both");
    }
    if (args.positionals.empty()) {
        throw Failure("plughost walk: give at least one virtual address to walk (see plughost walk --help)");
    }
    // With neither option given this is a read, so --read only states the default.
    const bool read = !args.has("--write");
    uint32_t data = 0;
    if (!read) {
        try {
            data = readers::parse_u32(*args.value("--write"));
        } catch (const readers::InputError& e) {
            throw Failure(std::string("plughost walk: --write ") + e.what());
        }
    }
    std::vector<uint32_t> addresses;
    for (const std::string& text : args.positionals) {
        try {
            // All addresses are parsed up front, so a typo in the last one stops the command
            // before any walk is printed.
            addresses.push_back(readers::parse_u32(text));
        } catch (const readers::InputError& e) {
            throw Failure(std::string("plughost walk: virtual address ") + e.what());
        }
    }
    ImageOptions opts = load_image_options(args);
    MmuPlugin mmu = load_mmu(find_plugin(args.plugins_dir, "pagewarden"));

    ImageHost host(opts.image);
    // The plug-in gets its callbacks before the directory base is written and before the first
    // access.
    mmu.exports.init(&ImageHost::bus, &ImageHost::fault);
    contract::write_dirbase(mmu.exports, opts.dirbase);
    // A write has no flag of its own; it is the absence of ACC_READ.
    const uint32_t flags = read ? ACC_READ : 0u;
    for (const uint32_t address : addresses) {
        // The tables as they stand before the access explain its outcome.
        const readers::Translation before =
            with_image(opts.path, [&] { return readers::translate(opts.image, opts.dirbase, address, read); });
        // Drops the previous address's trace, so that what is printed below, and the last event
        // checked for a fault, belong to this walk alone.
        host.clear();
        const uint32_t result = mmu.exports.access(address, data, flags);
        // Tested before anything is printed for this address. Output of earlier addresses is
        // already out, and later ones are not walked.
        if (host.out_of_range) {
            throw Failure("image " + quoted(opts.path) + " " + *host.out_of_range + " during the walk of " +
                          hex32(address));
        }
        std::cout << (read ? "read " : "write ") << hex32(address);
        if (!read) {
            std::cout << " data " << hex32(data);
        }
        std::cout << "\n" << hostkit::describe(host.trace);
        // A fault shows only as the last event of the trace; the returned value is not consulted,
        // and an empty trace counts as no fault.
        const bool faulted = !host.trace.empty() && host.trace.back().kind == hostkit::Event::Kind::Fault;
        if (faulted) {
            std::cout << "  fault at " << hex32(address) << ": " << why_fault(before, read) << "\n";
        } else {
            // The two numbers have different sources: the result is what the plug-in returned, the
            // physical address comes from the translation made before the access.
            std::cout << "  result " << hex32(result) << " from physical " << hex32(before.physical);
            // The plug-in gave a result where the tables deny or lack the page, so the line also
            // carries the tables' reason, such as a directory entry that is not present.
            if (before.outcome != readers::Translation::Outcome::Mapped) {
                std::cout << " (the tables say: " << why_fault(before, read) << ")";
            }
            std::cout << "\n";
        }
    }
    return kExitOk;
}

}  // namespace plughost
