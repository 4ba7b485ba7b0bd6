// plughost: a reference host for the eZ80 emulator's plug-ins.  It loads
// them as an emulator would and does real work with them.
#include <array>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "tools/plughost/cli/failure.h"
#include "tools/plughost/cli/manual.h"
#include "tools/plughost/cli/output_file.h"

namespace plughost {
namespace {

// Every error line starts "plughost COMMAND: "; what a command throws
// without it gets it here.
int run_command(const Command& c, const char* program, std::span<char* const> args,
                const std::optional<std::string>& plugins_dir) {
    try {
        Args parsed = parse_args(c, args, plugins_dir);
        // A program started by a path is named by that path in the command
        // lines a command prints; one found on PATH by its plain name.
        if (program != nullptr && std::strchr(program, '/') != nullptr) {
            parsed.program = program;
        }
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

constexpr std::array kToolExamples{
    Example{"plughost demo", "runs both plug-ins through a small machine and writes plughost-demo.png"},
    Example{"plughost check --mmu ./libmymmu.so", "checks an MMU plug-in of your own against the contract"},
    Example{"plughost help render", "describes one command: the same as plughost render --help"},
};

constexpr ToolText kTool{
    .description =
        "Loads the pagewarden (MMU) and glyphblit (glyph) plug-ins by file name, as an emulator host "
        "does, and works with them.",
    .exit_status =
        "0 on success, 1 when a check fails (under check --strict, also when one warns), 2 on bad input "
        "(one line on standard error).",
    .version = PLUGHOST_VERSION,
    .examples = kToolExamples,
};

void usage(std::ostream& out) {
    out << "usage: plughost [--plugins DIR] COMMAND [OPTIONS]\n"
           "       plughost --version\n"
           "\n"
        << wrapped(kTool.description, 0, 79)
        << "\n"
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
        << wrapped("'plughost COMMAND --help' describes each command.  Exit status: " + std::string(kTool.exit_status),
                   0, 79)
        << "\nexamples:\n";
    print_examples(out, kTool.examples);
}

// The build's own use, hidden from --help: --generate-man-page FILE and
// --generate-bash-completion FILE write those files from the declarations.
std::optional<int> generate(std::span<char* const> args) {
    const std::string first = args[0];
    const bool man = first == "--generate-man-page";
    if ((!man && first != "--generate-bash-completion") || args.size() != 2) {
        return std::nullopt;
    }
    std::ostringstream text;
    if (man) {
        write_man_page(text, kCommands, kTool);
    } else {
        write_bash_completion(text, kCommands);
    }
    const std::string bytes = text.str();
    write_output(args[1], std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return kExitOk;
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
        if (const std::optional<int> made = generate(args)) {
            return *made;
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
            return run_command(*c, argc > 0 ? argv[0] : nullptr, args.subspan(1), plugins_dir);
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
