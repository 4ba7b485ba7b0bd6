// plughost map: what the page tables in a memory image map, as a table.
#include <array>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "hex.h"
#include "image_loading.h"
#include "page_tables.h"

namespace plughost {

namespace {

constexpr const char* kHelp =
    "usage: plughost map --image FILE --dirbase ADDR [--base PHYS]\n"
    "\n"
    "Reads a raw physical-memory image and lists what the page tables map:\n"
    "virtual ranges with their physical frames, permissions (r = read,\n"
    "w = write), accessed bit and attribute code, contiguous runs merged.\n"
    "The tables are read straight from the file; nothing is changed.\n"
    "Numbers are decimal, or hex with 0x.\n"
    "\n"
    "  --image FILE     the memory image; its first byte is physical address PHYS\n"
    "  --dirbase ADDR   physical address of the page directory\n"
    "  --base PHYS      physical address of the image's first byte (default: 0)\n";

constexpr std::array kOptions{
    OptionSpec{"--image", true},
    OptionSpec{"--dirbase", true},
    OptionSpec{"--base", true},
};

}  // namespace

int run_map(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("map", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (!args.positionals.empty()) {
        throw Failure("plughost map: unexpected argument " + quoted(args.positionals[0]) +
                      " (see plughost map --help)");
    }
    ImageOptions opts = load_image_options(args);
    const std::vector<readers::PageRun> runs =
        with_image(opts.path, [&] { return readers::list_mappings(opts.image, opts.dirbase); });

    std::cout << "image " << opts.path << ": " << opts.image.size() << " bytes from " << hex32(opts.image.base())
              << ", page directory at " << hex32(opts.dirbase) << "\n";
    if (runs.empty()) {
        std::cout << "no pages are mapped\n";
        return kExitOk;
    }
    std::printf("%-23s  %-23s  %7s  %-4s  %-8s  %s\n", "virtual", "physical", "pages", "perm", "accessed", "attr");
    uint64_t pages = 0;
    for (const readers::PageRun& run : runs) {
        const std::string virt = hex32(run.virtual_first) + "-" + hex32(run.virtual_last());
        const std::string phys = hex32(run.physical_first) + "-" + hex32(run.physical_last());
        const std::string perm = std::string(run.readable ? "r" : "-") + (run.writable ? "w" : "-");
        const std::string attr = run.attribute_enabled ? std::to_string(run.attribute) : "-";
        std::printf("%-23s  %-23s  %7u  %-4s  %-8s  %s\n", virt.c_str(), phys.c_str(), run.pages, perm.c_str(),
                    run.accessed ? "yes" : "no", attr.c_str());
        pages += run.pages;
    }
    std::fflush(stdout);
    std::cout << runs.size() << (runs.size() == 1 ? " run, " : " runs, ") << pages
              << (pages == 1 ? " page" : " pages") << " mapped\n";
    return kExitOk;
}

}  // namespace plughost
