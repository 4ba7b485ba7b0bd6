// plughost map: what the page tables in a memory image map, as a table.
#include <array>
#include <cstdio>
#include <iostream>

#include "hostkit/hex_text.h"
#include "image_loading.h"
#include "tools/common/readers/page_tables.h"
#include "tools/plughost/commands.h"

namespace plughost {

using hostkit::hex32;

namespace {

struct MapOptions : ImageArgs {
    using Base = ImageArgs;
    bool json = false;
};

constexpr auto kOptions =
    options_of<MapOptions>(joined(kImageOptions, std::array{
                                                     Option{.name = "--json",
                                                            .argument = {},
                                                            .help = "print the runs as a JSON array, for scripts",
                                                            .into = member<&MapOptions::json>},
                                                 }));

constexpr std::array kExamples{
    Example{"plughost demo --save-image demo.mem", "makes an image to try this on, and prints the map command for it"},
    Example{"plughost map --image mem.bin --dirbase 0x1000", "lists what the tables at 0x1000 map"},
    Example{"plughost map --image mem.bin --dirbase 0x1000 --base 0x80000 --json",
            "the same for an image that starts at 0x80000, as JSON"},
};

void print_json(const std::vector<readers::PageRun>& runs) {
    std::cout << "[";
    for (size_t i = 0; i < runs.size(); ++i) {
        const readers::PageRun& run = runs[i];
        std::cout << (i ? ",\n " : "\n ") << "{\"virtual_first\": " << run.virtual_first
                  << ", \"virtual_last\": " << run.virtual_last() << ", \"pages\": " << run.pages;
        if (run.kind == readers::PageRun::Kind::TableOutside) {
            std::cout << ", \"table_outside_image\": true, \"entries_first\": " << run.physical_first
                      << ", \"entries_last\": " << run.entries_last() << "}";
            continue;
        }
        if (run.kind == readers::PageRun::Kind::DirectoryOutside) {
            std::cout << ", \"directory_outside_image\": true, \"entries_first\": " << run.physical_first
                      << ", \"entries_last\": " << run.entries_last() << "}";
            continue;
        }
        std::cout << ", \"physical_first\": " << run.physical_first << ", \"physical_last\": " << run.physical_last()
                  << ", \"read\": " << (run.readable ? "true" : "false")
                  << ", \"write\": " << (run.writable ? "true" : "false")
                  << ", \"accessed\": " << (run.accessed ? "true" : "false") << ", \"attribute\": "
                  << (run.attribute_enabled ? std::to_string(run.attribute) : std::string("null"))
                  << ", \"frames_outside_image\": " << (run.frame_outside ? "true" : "false") << "}";
    }
    std::cout << (runs.empty() ? "]\n" : "\n]\n");
}

}  // namespace

static int run_map(const MapOptions& args) {
    if (!args.positionals.empty()) {
        throw Failure("unexpected argument " + quoted(args.positionals[0]) + " (see plughost map --help)");
    }
    ImageOptions opts = load_image_options(args);
    const std::vector<readers::PageRun> runs =
        with_image(opts.path, [&] { return readers::list_mappings(opts.image, opts.dirbase); });

    if (args.json) {
        print_json(runs);
        return kExitOk;
    }
    // The name as typed, but no control byte of it reaches the terminal.
    std::cout << "image " << hostkit::escaped(opts.path) << ": " << opts.image.size() << " bytes from "
              << hex32(opts.image.base()) << ", page directory at " << hex32(opts.dirbase) << "\n";
    if (runs.empty()) {
        std::cout << "no pages are mapped\n";
        return kExitOk;
    }
    std::printf("%-23s  %-23s  %7s  %-4s  %-8s  %s\n", "virtual", "physical", "pages", "perm", "accessed", "attr");
    uint64_t pages = 0, unreadable = 0, slots_outside = 0;
    size_t mapped_runs = 0;
    for (const readers::PageRun& run : runs) {
        const std::string virt = hex32(run.virtual_first) + "-" + hex32(run.virtual_last());
        if (run.kind == readers::PageRun::Kind::TableOutside) {
            std::printf("%-23s  %-23s  %7u  table entries %s-%s outside the image\n", virt.c_str(), "-", run.pages,
                        hex32(run.physical_first).c_str(), hex32(run.entries_last()).c_str());
            unreadable += run.pages;
            continue;
        }
        if (run.kind == readers::PageRun::Kind::DirectoryOutside) {
            const uint32_t slots = run.pages / contract::kEntriesPerTable;
            std::printf("%-23s  %-23s  %7u  directory %s %s-%s %s\n", virt.c_str(), "-", run.pages,
                        slots == 1 ? "entry" : "entries", hex32(run.physical_first).c_str(),
                        hex32(run.entries_last()).c_str(),
                        run.past_end ? "past the image's end" : "before the image's start");
            slots_outside += slots;
            continue;
        }
        const std::string phys = hex32(run.physical_first) + "-" + hex32(run.physical_last());
        const std::string perm = std::string(run.readable ? "r" : "-") + (run.writable ? "w" : "-");
        const std::string attr = run.attribute_enabled ? std::to_string(run.attribute) : "-";
        std::printf("%-23s  %-23s  %7u  %-4s  %-8s  %s%s\n", virt.c_str(), phys.c_str(), run.pages, perm.c_str(),
                    run.accessed ? "yes" : "no", attr.c_str(), run.frame_outside ? "  frames outside the image" : "");
        pages += run.pages;
        ++mapped_runs;
    }
    std::fflush(stdout);
    std::cout << mapped_runs << (mapped_runs == 1 ? " run, " : " runs, ") << pages << (pages == 1 ? " page" : " pages")
              << " mapped";
    if (unreadable) {
        std::cout << "; " << unreadable << (unreadable == 1 ? " page" : " pages")
                  << " of present slots not known (table entries outside the image)";
    }
    if (slots_outside) {
        std::cout << "; " << slots_outside << (slots_outside == 1 ? " directory slot" : " directory slots")
                  << " not known (entries outside the image)";
    }
    std::cout << "\n";
    return kExitOk;
}

const Command map_command{
    .name = "map",
    .summary = "list what the page tables in a memory image map",
    .operands = {},
    .description =
        "Reads a raw physical-memory image and lists what the page tables map: virtual ranges with their "
        "physical frames, permissions (r = read, w = write), accessed bit and attribute code, contiguous runs "
        "merged (never across the top of memory).  A run whose frames lie outside the image is marked so, and a "
        "present directory slot whose table entries lie outside the image is listed as such, and so are directory "
        "entries past the image's end; the listing goes on past them all.  The tables are read straight from the file; "
        "nothing is changed.  Numbers are decimal, or "
        "hex with 0x.",
    .options = kOptions,
    .examples = kExamples,
    .run = run_parsed<MapOptions, run_map>,
};

}  // namespace plughost
