// What kept a check's child from plughost and from the other checks: each
// part of the containment a platform offers, held or missing with the
// reason (a kernel that refuses user namespaces, or has no seccomp
// filters).  A check still runs with what it has, and the reports say
// what that was, so that a CI log shows a weaker run for what it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plughost {

struct ContainmentPart {
    std::string name;     // "PID namespace"
    std::string missing;  // why it could not be had; empty when held
};

// The parts as the child sends them to the parent, one a line:
// "held NAME" or "missing NAME<TAB>WHY".
std::string containment_line(const ContainmentPart& part);
std::vector<ContainmentPart> parse_containment(std::string_view lines);

// The parts of one run: every part any child named, in the order first
// named, missing with the first reason given if any child lacked it.
void merge_containment(std::vector<ContainmentPart>& run, const std::vector<ContainmentPart>& child);

// On one line, for people: "PID namespace, seccomp escape filter; without
// user namespace (unshare: Operation not permitted)".
std::string containment_text(const std::vector<ContainmentPart>& parts);

}  // namespace plughost
