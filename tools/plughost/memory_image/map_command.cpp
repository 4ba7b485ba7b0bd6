// plughost map: what the page tables in a memory image map, as a table.
#include <array>
#include <cstdio>
#include <iostream>

#include "image_loading.h"
#include "tools/plughost/cli/hex.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/readers/page_tables.h"

namespace plughost {

namespace {

constexpr const char* kHelp =
    "usage: plughost map --image FILE --dirbase ADDR [--base PHYS] [--json]\n"
    "\n"
    "Reads a raw physical-memory image and lists what the page tables map:\n"
    "virtual ranges with their physical frames, permissions (r = read,\n"
    "w = write), accessed bit and attribute code, contiguous runs merged\n"
    "(never across the top of memory).  A run whose frames lie outside the\n"
    "image is marked so, and a present directory slot whose table entries lie\n"
    "outside the image is listed as such; the listing goes on past both.\n"
    "The tables are read straight from the file; nothing is changed.\n"
    "Numbers are decimal, or hex with 0x.\n"
    "\n"
    "  --image FILE     the memory image; its first byte is physical address PHYS\n"
    "  --dirbase ADDR   physical address of the page directory\n"
    "  --base PHYS      physical address of the image's first byte (default: 0)\n"
    "  --json           print the runs as a JSON array, for scripts\n";

constexpr std::array kOptions{
    OptionSpec{"--image", true},
    OptionSpec{"--dirbase", true},
    OptionSpec{"--base", true},
    OptionSpec{"--json", false},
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

int run_map(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("map", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (!args.positionals.empty()) {
        throw Failure("unexpected argument " + quoted(args.positionals[0]) + " (see plughost map --help)");
    }
    ImageOptions opts = load_image_options(args);
    const std::vector<readers::PageRun> runs =
        with_image(opts.path, [&] { return readers::list_mappings(opts.image, opts.dirbase); });

    if (args.has("--json")) {
        print_json(runs);
        return kExitOk;
    }
    std::cout << "image " << opts.path << ": " << opts.image.size() << " bytes from " << hex32(opts.image.base())
              << ", page directory at " << hex32(opts.dirbase) << "\n";
    if (runs.empty()) {
        std::cout << "no pages are mapped\n";
        return kExitOk;
    }
    std::printf("%-23s  %-23s  %7s  %-4s  %-8s  %s\n", "virtual", "physical", "pages", "perm", "accessed", "attr");
    uint64_t pages = 0, unreadable = 0;
    size_t mapped_runs = 0;
    for (const readers::PageRun& run : runs) {
        const std::string virt = hex32(run.virtual_first) + "-" + hex32(run.virtual_last());
        if (run.kind == readers::PageRun::Kind::TableOutside) {
            std::printf("%-23s  %-23s  %7u  table entries %s-%s outside the image\n", virt.c_str(), "-", run.pages,
                        hex32(run.physical_first).c_str(), hex32(run.entries_last()).c_str());
            unreadable += run.pages;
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
    std::cout << "\n";
    return kExitOk;
}

}  // namespace plughost
