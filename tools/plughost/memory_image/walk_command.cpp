// plughost walk: addresses translated by the MMU plug-in over a memory
// image, with the bus trace of each walk and its result or fault.
#include <array>
#include <iostream>

#include "hostkit/hex_text.h"
#include "image_host.h"
#include "image_loading.h"
#include "tools/common/cli/json_text.h"
#include "tools/common/cli/output_file.h"
#include "tools/common/cli/plugins.h"
#include "tools/common/memory_image/walk_explanation.h"
#include "tools/common/readers/number.h"
#include "tools/common/readers/page_tables.h"
#include "tools/plughost/commands.h"

namespace plughost {

using hostkit::hex32;

namespace {

struct WalkOptions : ImageArgs {
    using Base = ImageArgs;
    bool read = false;
    std::optional<uint32_t> write;
    std::optional<uint32_t> flags;
    std::optional<std::string> save;
    bool json = false;
};

constexpr auto kOptions = options_of<WalkOptions>(joined(
    kImageOptions,
    std::array{
        Option{.name = "--read",
               .argument = {},
               .help = "read a byte at each address (the default)",
               .into = member<&WalkOptions::read>},
        Option{.name = "--write",
               .argument = "DATA",
               .help = "write DATA (its low 8 bits reach memory) to each address",
               .into = member<&WalkOptions::write>},
        Option{.name = "--flags",
               .argument = "FLAGS",
               .help = "the caller's whole flags word instead of --read or --write: bit 0 set reads, clear writes; the "
                       "other bits go to the plug-in as given (bit 1, the control register, is refused)",
               .into = member<&WalkOptions::flags>},
        Option{.name = "--save",
               .argument = "IMAGE",
               .help = "write the image as the walks left it, accessed bits set, whole into a temporary file in the "
                       "same folder that is then renamed over IMAGE",
               .completion = Completion::File,
               .into = member<&WalkOptions::save>},
        Option{.name = "--json",
               .argument = {},
               .help = "print the walks as a JSON array, for scripts",
               .into = member<&WalkOptions::json>},
    }));

constexpr std::array kExamples{
    Example{"plughost demo --save-image demo.mem", "makes an image to try this on, and prints walk commands for it"},
    Example{"plughost walk --image mem.bin --dirbase 0x1000 0x2000 0x2001", "reads two bytes through the MMU"},
    Example{"plughost walk --image mem.bin --dirbase 0x1000 --write 0x41 --save after.bin 0x3000",
            "writes one byte and saves the image with the accessed bits the walk set"},
};

const char* bool_text(bool b) { return b ? "true" : "false"; }

struct Walk {
    uint32_t address;
    const std::vector<HostCall>& calls;  // the first ImageHost::kMostCalls
    uint64_t calls_left_out;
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
    if (w.calls_left_out) {
        std::cout << "  ... the trace stops after " << w.calls.size() << " calls; the MMU made " << w.calls_left_out
                  << " more\n";
    }
    if (w.faulted) {
        std::cout << "  fault at " << hex32(w.address) << ": " << explain_walk(w.before, read) << "\n";
        return;
    }
    std::cout << "  result " << hex32(w.result) << " from physical " << hex32(w.before.physical);
    if (w.before.outcome != contract::WalkOutcome::Mapped) {
        std::cout << " (the tables say: " << explain_walk(w.before, read) << ")";
    } else if (w.before.frame_outside) {
        std::cout << " (outside the image)";
    }
    std::cout << "\n";
}

// One walk of the JSON array, each as soon as it is made, so that the
// walks of many addresses are never all held at once.
void print_json(const Walk& w, bool first, bool read, uint32_t data, uint32_t flags) {
    std::cout << (first ? "[\n " : ",\n ") << "{\"address\": " << w.address << ", \"access\": \""
              << (read ? "read" : "write") << "\", \"data\": " << data << ", \"flags\": " << flags << ", \"calls\": [";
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
    if (w.calls_left_out) {
        std::cout << "\"calls_left_out\": " << w.calls_left_out << ", ";
    }
    if (w.faulted) {
        std::cout << "\"fault\": true, \"reason\": " << json_string(explain_walk(w.before, read)) << "}";
    } else {
        std::cout << "\"fault\": false, \"result\": " << w.result << ", \"physical\": " << w.before.physical << "}";
    }
}

}  // namespace

static int run_walk(const WalkOptions& args) {
    if (int(args.read) + int(args.write.has_value()) + int(args.flags.has_value()) > 1) {
        throw Failure("give one of --read, --write DATA and --flags FLAGS");
    }
    if (args.positionals.empty()) {
        throw Failure("give at least one virtual address to walk (see plughost walk --help)");
    }
    uint32_t flags = args.write ? 0u : ACC_READ;
    if (args.flags) {
        flags = *args.flags;
        if (flags & ACC_CTRL) {
            throw Failure("--flags " + hex32(flags) +
                          " sets bit 1, a control-register access, which is not a walk (clear it)");
        }
    }
    if (args.save == "-") {
        // Standard output carries the walks; the image needs a file.
        throw Failure("--save needs a file name, not - (standard output holds the walks)");
    }
    const bool read = (flags & ACC_READ) != 0;
    const uint32_t data = args.write.value_or(0u);
    std::vector<uint32_t> addresses;
    for (const std::string& text : args.positionals) {
        addresses.push_back(reading("virtual address", [&] { return readers::parse_u32(text); }));
    }
    ImageOptions opts = load_image_options(args);
    OutputSet outputs;
    const std::optional<std::string>& save = args.save;
    const size_t saved = save ? outputs.add(*save, "--save") : 0;
    MmuPlugin mmu = open_mmu(find_plugin(args.plugins_dir, "pagewarden"));

    ImageHost host(opts.image);
    mmu.exports.init(&ImageHost::bus, &ImageHost::fault);
    contract::write_dirbase(mmu.exports, opts.dirbase);
    const bool json = args.json;
    for (size_t n = 0; n < addresses.size(); ++n) {
        const uint32_t address = addresses[n];
        // The tables as they stand before the access explain its outcome.
        const readers::Translation before = readers::translate(opts.image, opts.dirbase, address, read);
        host.clear();
        const uint32_t result = mmu.exports.access(address, data, flags);
        const Walk walk{address, host.calls, host.calls_left_out, host.last_was_fault, result, before};
        if (json) {
            print_json(walk, n == 0, read, data, flags);
        } else {
            print_text(walk, read, data, flags, args.flags.has_value());
        }
    }
    if (json) {
        // There is always an address, so the array has a first walk.
        std::cout << "\n]\n";
    }
    if (save) {
        outputs.put_borrowed(saved, opts.image.bytes());
        outputs.commit();
    }
    return kExitOk;
}

// The description gives the bound in words.
static_assert(ImageHost::kMostCalls == 4096);

const Command walk_command{
    .name = "walk",
    .summary = "translate addresses through the MMU plug-in over a memory image",
    .operands = "VADDR...",
    .description =
        "Translates each virtual address through the MMU plug-in over a raw physical-memory image and prints the "
        "bus trace of the walk, each call with the value the bus returned, then the result or the fault and why.  "
        "The addresses are walked in order over one copy of the image in memory, so an accessed bit set by one "
        "walk is seen by the next; the file itself is never changed (--save writes the copy elsewhere).  A bus "
        "access outside the image is answered with 0 and marked, and the walk goes on.  A walk's trace keeps its "
        "first 4096 calls and counts the rest.  A fault is a result, not "
        "an error: the exit status is 0 once every address was walked.  Numbers are decimal, or hex with 0x.",
    .options = kOptions,
    .examples = kExamples,
    .run = run_parsed<WalkOptions, run_walk>,
};

}  // namespace plughost
