// plughost render: UTF-8 text painted through the glyph plug-in into a PNG.
#include <array>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli.h"
#include "commands.h"
#include "failure.h"
#include "font_loading.h"
#include "frame_buffer.h"
#include "input_error.h"
#include "number.h"
#include "plugins.h"
#include "png_writer.h"
#include "text_layout.h"
#include "utf8.h"

namespace plughost {

namespace {

// The defaults and limits quoted here are written again in run_render(), so a change to the
// colours, the column range or the output name must be made in both places.
constexpr const char* kHelp =
    "usage: plughost render [--font FILE] [--fg RRGGBB] [--bg RRGGBB] [--columns N]\n"
    "                       [-o FILE.png] [TEXT | -]\n"
    "\n"
    "Paints UTF-8 text through the glyph plug-in into a PNG, one 8x8 cell per\n"
    "character with a one-cell margin, wrapping lines at --columns (at a space\n"
    "where the row has one).  TEXT is the argument, or standard input with -.\n"
    "Characters map to glyphs through the font's Unicode table where it has one;\n"
    "a character the font lacks is drawn as its replacement glyph (or '?').\n"
    "Put -- before a TEXT that starts with a dash.\n"
    "\n"
    "  --font FILE      PSF1 or PSF2 font with 8x8 glyphs, plain or gzip\n"
    "                   (default: " PLUGHOST_DEFAULT_FONT ")\n"
    "  --fg RRGGBB      text colour (default: e0e0e0)\n"
    "  --bg RRGGBB      background colour (default: 101828)\n"
    "  --columns N      wrap at N characters, 1 to 1000 (default: 80)\n"
    "  -o, --output F   the PNG to write (default: plughost-render.png)\n";

// run_render() looks values up by the first name of each entry, so the output path is asked for as
// -o even though --output is listed too.
constexpr std::array kOptions{
    OptionSpec{"--font", true}, OptionSpec{"--fg", true}, OptionSpec{"--bg", true},
    OptionSpec{"--columns", true}, OptionSpec{"-o", true, "--output"},
};

// Text beyond this many cells makes a picture nobody wants from a command
// line (and a frame buffer of hundreds of MiB).
constexpr size_t kMaxCells = 250000;

// Runs one parser and puts the command and option name in front of its error, which readers leave
// out. The return type follows the parser, and exceptions other than InputError pass through
// unchanged.
template <typename F>
auto option_value(const char* option, F&& parse) {
    try {
        return parse();
    } catch (const readers::InputError& e) {
        throw Failure(std::string("plughost render: ") + option + " " + e.what());
    }
}

}  // namespace

// Works in the order options, text, font and plug-in, layout, painting, file. The size check and
// all the parsing come before write_png(), so input refused by them does not touch the output
// path.
int run_render(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("render", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    if (args.positionals.size() != 1) {
        throw Failure(std::string("plughost render: ") +
                      (args.positionals.empty() ? "give the text to render, or - to read standard input"
                                                : "give the text as one argument (quote it), or - for standard input") +
                      " (see plughost render --help)");
    }
    // The default goes through the same parser as a typed value, so it has to be valid input too.
    const uint32_t fg = option_value("--fg", [&] { return readers::parse_rgb(args.value("--fg").value_or("e0e0e0")); });
    const uint32_t bg = option_value("--bg", [&] { return readers::parse_rgb(args.value("--bg").value_or("101828")); });
    const uint32_t columns =
        option_value("--columns", [&] { return readers::parse_u32(args.value("--columns").value_or("80"), 1000, 1); });
    const std::string output = args.value("-o").value_or("plughost-render.png");
    const std::string font_path = args.value("--font").value_or(kDefaultFont);

    std::string raw = args.positionals[0];
    // Names the source in later errors, because the decoder's message starts at "is not valid
    // UTF-8".
    std::string text_name = "text argument";
    if (raw == "-") {
        text_name = "standard input";
        std::ostringstream in;
        in << std::cin.rdbuf();
        // With empty input the insertion above sets the stream's fail bit, but str() still returns
        // an empty string, so no special case is needed.
        raw = in.str();
    }
    std::u32string text;
    try {
        text = readers::decode_utf8(raw);
    } catch (const readers::InputError& e) {
        throw Failure("plughost render: " + text_name + " " + e.what());
    }
    // A byte-order mark from an editor is not text to draw.
    if (!text.empty() && text.front() == U'\uFEFF') {
        // After decoding, the mark is one code point rather than three bytes. Only the first is
        // dropped; any further U+FEFF stays in the text.
        text.erase(0, 1);
    }

    const readers::Font font = load_font(font_path);
    GlyphPlugin glyph = load_glyph(find_plugin(args.plugins_dir, "glyphblit"));

    const std::vector<std::u32string> rows = lay_out(text, columns);
    // Starts at 1 so that text with nothing but empty rows still gives a picture one column wide
    // inside its margin.
    size_t widest = 1;
    for (const auto& row : rows) {
        widest = std::max(widest, row.size());
    }
    // The whole rectangle counts, not just the characters: one 80-column line among 4000 short
    // ones makes 320000 cells and is refused. This has to come before the casts and the frame
    // buffer below, as it keeps the pixel sizes well within int32_t.
    if (widest * rows.size() > kMaxCells) {
        throw Failure("plughost render: " + text_name + " makes " + std::to_string(rows.size()) + " rows of up to " +
                      std::to_string(widest) + " columns; at most " + std::to_string(kMaxCells) +
                      " cells fit in one picture");
    }
    // The 2 is one margin cell on each side: a single row of 80 characters gives 82 by 3 cells, or
    // 656 by 24 pixels.
    const auto cells_wide = static_cast<int32_t>(widest + 2);
    const auto cells_high = static_cast<int32_t>(rows.size() + 2);
    FrameBuffer frame(cells_wide * 8, cells_high * 8, bg);
    size_t painted = 0, missing = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const char32_t ch = rows[r][c];
            // The optional is kept, rather than calling glyph_or_replacement(), so that missing
            // characters can be counted. Each occurrence counts, not each distinct character.
            const auto code = font.glyph_for(ch);
            if (!code) {
                ++missing;
            }
            // Adding 1 to the column and row steps over the margin, so the first character lands
            // at pixel (8, 8).
            frame.paint(glyph.exports, font.glyphs, static_cast<int32_t>(8 * (c + 1)), static_cast<int32_t>(8 * (r + 1)),
                        code.value_or(font.replacement_glyph()), fg);
            // Replacement glyphs are included, so missing is a part of this count and not an
            // addition to it.
            ++painted;
        }
    }
    write_png(output, frame);
    const auto plural = [](size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    std::cout << "rendered " << plural(painted, "glyph") << " in " << plural(rows.size(), "row") << " of up to "
              << plural(widest, "column") << " with " << font_path << " into " << output << " (" << frame.width << "x" << frame.height
              << ")";
    if (missing) {
        std::cout << "; " << plural(missing, "character") << " not in the font drawn as its replacement glyph";
    }
    std::cout << "\n";
    return kExitOk;
}

}  // namespace plughost
