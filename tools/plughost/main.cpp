// plughost: a reference host for the eZ80 emulator's plug-ins.  It loads
// them as an emulator would and does real work with them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"
#include "tools/plughost/manual.h"

namespace plughost {
namespace {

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
        "or an output that cannot be written, standard output and standard error included (one line on standard "
        "error, where it can be written), 3 when a system resource ran out (memory, processes, file descriptors), "
        "whatever the input.  When the reader of standard output goes away (plughost check | head -1), plughost "
        "ends by SIGPIPE, quietly, as other command-line tools do; started with SIGPIPE ignored, it says standard "
        "output cannot be written and exits 2.",
    .version = PLUGHOST_VERSION,
    .date = PLUGHOST_DATE,
    .examples = kToolExamples,
};

void usage(std::ostream& out) {
    const char* lead = "usage: ";
    for (const std::string& line : top_level_synopses()) {
        out << lead << "plughost " << line << "\n";
        lead = "       ";
    }
    out << "\n"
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
        if (!o.hidden) {
            options.push_back(&o);
        }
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
void generate(const std::string& path, bool man) {
    std::ostringstream text;
    if (man) {
        write_man_page(text, kCommands, kTool);
    } else {
        write_bash_completion(text, kCommands);
    }
    const std::string bytes = text.str();
    write_output(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The command a word names.  A word that starts with - is an option that
// plughost does not take before a command: said as such, with the nearest
// of its own options, or the commands that take it after them.
const Command& command_named(std::string_view name) {
    for (const Command* c : kCommands) {
        if (name == c->name) {
            return *c;
        }
    }
    if (name.size() > 1 && name[0] == '-') {
        const std::string_view typed = name.substr(0, name.rfind("--", 0) == 0 ? name.find('=') : name.npos);
        const std::string suggestion = did_you_mean(typed, option_spellings(top_level_options()));
        std::string line = "plughost: unknown option " + quoted(typed) + suggestion;
        if (suggestion.empty()) {
            std::vector<std::string> takers;
            for (const Command* c : kCommands) {
                if (std::any_of(c->options.begin(), c->options.end(),
                                [&](const Option& o) { return !o.hidden && (o.name == typed || o.alias == typed); })) {
                    takers.emplace_back(c->name);
                }
            }
            if (takers.empty()) {
                line += " (see plughost --help)";
            } else {
                std::string list;
                for (size_t i = 0; i < takers.size(); ++i) {
                    list += (i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") + takers[i];
                }
                // typed is one of the declared spellings here, safe to show bare.
                line += "; it is an option of " + list + ", given after the command (plughost " + takers[0] + " " +
                        std::string(typed) + " ...)";
            }
        }
        throw Failure(line);
    }
    std::vector<std::string_view> names{"help"};
    for (const Command* c : kCommands) {
        names.push_back(c->name);
    }
    const std::string suggestion = did_you_mean(name, names);
    throw Failure("plughost: unknown command " + quoted(name) +
                  (suggestion.empty() ? " (see plughost --help)" : suggestion));
}

// prefix becomes "plughost COMMAND: " once the command is known: every
// error line after that starts with it.
int run(int argc, char** argv, std::string& prefix) {
    const TopLevel top =
        parse_top_level(std::span<char* const>(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)));
    const std::span<char* const> args = top.rest;
    if (top.help) {
        usage(std::cout);
        return kExitOk;
    }
    if (top.man_page) {
        generate(*top.man_page, true);
        return kExitOk;
    }
    if (top.bash_completion) {
        generate(*top.bash_completion, false);
        return kExitOk;
    }
    if (top.version) {
        std::cout << "plughost " PLUGHOST_VERSION "\n";
        return kExitOk;
    }
    if (!args.empty() && std::string_view(args[0]) == "help") {
        // plughost help COMMAND is COMMAND --help.
        if (args.size() > 1) {
            print_help(std::cout, command_named(args[1]));
        } else {
            usage(std::cout);
        }
        return kExitOk;
    }
    if (args.empty()) {
        usage(std::cerr);
        return kExitBadInput;
    }
    const Command& c = command_named(args[0]);
    prefix = "plughost " + std::string(c.name) + ": ";
    return c.run(Invocation{c, args.subspan(1), top.plugins_dir, argc > 0 ? argv[0] : nullptr});
}

}  // namespace
}  // namespace plughost

namespace {

// The run's status, once what it printed has gone out.  Standard output
// that cannot be written is an error of its own; standard error that
// cannot be written cannot say so, but the status still does.  A reader
// that closed the pipe has already ended plughost by SIGPIPE, unless it
// was started with SIGPIPE ignored: then it is such an error too.
// An error already reported is the run's one line; this one starts with
// prefix, as every other does.
int finish(int status, const std::string& prefix, bool reported = false) {
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (!reported) {
            std::cerr << prefix << "standard output cannot be written\n";
        }
        status = plughost::kExitBadInput;
    }
    std::cerr.flush();
    if ((!std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr)) && status == plughost::kExitOk) {
        status = plughost::kExitBadInput;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string prefix = "plughost: ";
    try {
        const int status = plughost::run(argc, argv, prefix);
        return finish(status, prefix);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << plughost::failure_line(prefix, e) << "\n";
        return finish(plughost::is_resource_failure(e) ? plughost::kExitResourceFailed : plughost::kExitBadInput,
                      prefix, true);
    }
}
