#include "walk_explanation.h"

#include "hostkit/hex_text.h"

namespace plughost {

using hostkit::hex32;

std::string explain_walk(const readers::Translation& t, bool read) {
    using Outcome = readers::Translation::Outcome;
    const std::string dir =
        "directory entry " + std::to_string(t.directory_index) + " at " + hex32(t.directory_entry_at);
    const std::string table = "page-table entry " + std::to_string(t.table_index) + " at " + hex32(t.table_entry_at);
    switch (t.outcome) {
        case Outcome::DirectoryOutside:
            return dir + " lies outside the image (the bus answered 0)";
        case Outcome::TableOutside:
            return table + " lies outside the image (the bus answered 0)";
        case Outcome::DirectoryMiss:
            return dir + " is " + hex32(t.directory_entry) + ", not present";
        case Outcome::TableMiss:
            return table + " is " + hex32(t.table_entry) + ", not present";
        case Outcome::NoPermission:
            return table + " is " + hex32(t.table_entry) + ", which does not allow " + (read ? "reads" : "writes");
        case Outcome::Mapped:
            break;
    }
    return table + " is " + hex32(t.table_entry) +
           ", which allows the access: the plug-in faulted where the tables map the page";
}

}  // namespace plughost
