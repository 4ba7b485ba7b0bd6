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
#include <vector>

#include "commands.h"
#include "tools/plughost/cli/failure.h"

namespace plughost {
namespace {

// Every error line starts "plughost COMMAND: "; what a command throws
// without it gets it here.
int run_command(const Command& c, std::span<char* const> args, const std::optional<std::string>& plugins_dir) {
    try {
        const Args parsed = parse_args(c, args, plugins_dir);
        if (parsed.help) {
            print_help(std::cout, c);
            return kExitOk;
        }
        return c.run(parsed);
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
    for (const Command* c : kCommands) {
        std::string name(c->name);
        name.resize(8, ' ');
        out << "  " << name << c->summary << "\n";
    }
    out << "\noptions:\n";
    std::vector<const Option*> options;
    for (const Option& o : top_level_options()) {
        options.push_back(&o);
    }
    print_options(out, options);
    out << "\n"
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
                for (const Command* c : kCommands) {
                    if (args[1] == c->name) {
                        print_help(std::cout, *c);
                        return kExitOk;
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
    for (const Command* c : kCommands) {
        if (name == c->name) {
            return run_command(*c, args.subspan(1), plugins_dir);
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
