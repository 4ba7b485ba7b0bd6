// plughost: a reference host for the eZ80 emulator's plug-ins.  It loads
// them as an emulator would and does real work with them.
#include <array>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "commands.h"
#include "tools/plughost/cli/failure.h"

namespace plughost {
namespace {

constexpr std::array<Command, 5> kCommands{{
    {"demo", "one guided run of both plug-ins, ending in a PNG", run_demo},
    {"render", "paint UTF-8 text in an 8x8 console font into a PNG", run_render},
    {"map", "list what the page tables in a memory image map", run_map},
    {"walk", "translate addresses through the MMU plug-in over a memory image", run_walk},
    {"check", "run the plug-ins' contract against any library with their exports", run_check},
}};

// Every error line starts "plughost COMMAND: "; what a command throws
// without it gets it here.
int run_command(const Command& c, std::span<char* const> args, const std::optional<std::string>& plugins_dir) {
    try {
        return c.run(args, plugins_dir);
    } catch (const Failure& e) {
        const std::string line = e.what();
        const std::string prefix = "plughost " + std::string(c.name) + ": ";
        if (line.rfind(prefix, 0) == 0) {
            throw;
        }
        throw Failure(prefix + line);
    }
}

void usage(std::ostream& out) {
    out << "usage: plughost [--plugins DIR] COMMAND [OPTIONS]\n"
           "       plughost --version\n"
           "\n"
           "Loads the pagewarden (MMU) and glyphblit (glyph) plug-ins by file name, as an\n"
           "emulator host does, and works with them.\n"
           "\n"
           "commands:\n";
    for (const Command& c : kCommands) {
        std::string name = c.name;
        name.resize(8, ' ');
        out << "  " << name << c.summary << "\n";
    }
    out << "\n"
           "options:\n"
        << kCommonHelp << "  --version        print plughost's version\n"
        << "\n"
           "'plughost COMMAND --help' describes each command.  Exit status: 0 on\n"
           "success, 1 when a check fails, 2 on bad input (one line on standard error).\n";
}

int run(int argc, char** argv) {
    std::span<char* const> args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
    std::optional<std::string> plugins_dir;
    while (!args.empty()) {
        const std::string first = args[0];
        if (first == "--help" || first == "-h" || first == "help") {
            if (first == "help" && args.size() > 1) {
                // plughost help COMMAND is COMMAND --help.
                for (const Command& c : kCommands) {
                    if (args[1] == std::string(c.name)) {
                        static char help_flag[] = "--help";
                        std::array<char*, 1> flag{help_flag};
                        return run_command(c, flag, plugins_dir);
                    }
                }
                throw Failure("plughost: unknown command " + quoted(args[1]) + " (see plughost --help)");
            }
            usage(std::cout);
            return kExitOk;
        }
        if (first == "--version") {
            std::cout << "plughost " PLUGHOST_VERSION "\n";
            return kExitOk;
        }
        if (first == "--plugins" || first.rfind("--plugins=", 0) == 0) {
            if (first == "--plugins") {
                if (args.size() < 2) {
                    throw Failure("plughost: --plugins needs a folder (see plughost --help)");
                }
                plugins_dir = args[1];
                args = args.subspan(2);
            } else {
                plugins_dir = first.substr(std::strlen("--plugins="));
                args = args.subspan(1);
            }
            continue;
        }
        break;
    }
    if (args.empty()) {
        usage(std::cerr);
        return kExitBadInput;
    }
    const std::string name = args[0];
    for (const Command& c : kCommands) {
        if (name == c.name) {
            return run_command(c, args.subspan(1), plugins_dir);
        }
    }
    throw Failure("plughost: unknown command " + quoted(name) + " (see plughost --help)");
}

}  // namespace
}  // namespace plughost

int main(int argc, char** argv) {
    try {
        const int status = plughost::run(argc, argv);
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "plughost: standard output cannot be written\n";
            return plughost::kExitBadInput;
        }
        return status;
    } catch (const plughost::Failure& e) {
        std::cout.flush();
        std::cerr << e.what() << "\n";
        return plughost::kExitBadInput;
    } catch (const std::bad_alloc&) {
        std::cerr << "plughost: out of memory\n";
        return plughost::kExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << "\n";
        return plughost::kExitBadInput;
    }
}
