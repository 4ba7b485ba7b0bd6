// Finding and loading the plug-ins as an emulator host does: by file name
// through the platform loader, exports by name.
#pragma once

#include <optional>
#include <string>

#include "contract/plugin_exports.h"
#include "hostkit/plugin_library.h"

namespace plughost {

// Where a plug-in called base (pagewarden, glyphblit) is: in plugins_dir
// when one was given, otherwise the first that exists of the build's plug-in
// folder and the folder of the plughost executable.  Throws Failure when
// none has it.
std::string find_plugin(const std::optional<std::string>& plugins_dir, const std::string& base);

// A plug-in opened by path, with its exports: the contract's own pairs.
using MmuPlugin = contract::LoadedMmu;
using GlyphPlugin = contract::LoadedGlyph;

// contract::load_mmu and load_glyph for a command: the library at path
// opened and its exports found, or Failure with the loader's own message,
// or the export that is missing or not a function.
MmuPlugin open_mmu(const std::string& path);
GlyphPlugin open_glyph(const std::string& path);

}  // namespace plughost
