/*
 * Turns the outcome of a page-table walk into one sentence for the user. It prepares a phrase for
 * the directory entry and one for the table entry, then picks the one the outcome concerns and
 * adds the entry's value or where it lies.
 */
#include "walk_explanation.h"

#include "hostkit/hex_text.h"

namespace plughost {

using hostkit::hex32;

std::string explain_walk(const readers::Translation& t, bool read) {
    using contract::WalkOutcome;
    const std::string dir = "directory entry " + std::to_string(contract::directory_index(t.address)) + " at " +
                            hex32(t.directory_entry_at);
    const std::string table =
        "page-table entry " + std::to_string(contract::table_index(t.address)) + " at " + hex32(t.table_entry_at);
    switch (t.outcome) {
        case WalkOutcome::DirectoryOutside:
            return dir + " lies outside the image (the bus answered 0)";
        case WalkOutcome::TableOutside:
            return table + " lies outside the image (the bus answered 0)";
        case WalkOutcome::DirectoryMiss:
            return dir + " is " + hex32(t.directory_entry) + ", not present";
        case WalkOutcome::TableMiss:
            return table + " is " + hex32(t.table_entry) + ", not present";
        case WalkOutcome::NoPermission:
            return table + " is " + hex32(t.table_entry) + ", which does not allow " + (read ? "reads" : "writes");
        case WalkOutcome::Mapped:
            // Leaves the switch for the last return: the tables allow the access, so the fault is
            // laid on the plug-in.
            break;
    }
    return table + " is " + hex32(t.table_entry) +
           ", which allows the access: the plug-in faulted where the tables map the page";
}

}  // namespace plughost
