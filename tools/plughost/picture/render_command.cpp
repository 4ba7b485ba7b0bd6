// plughost render: UTF-8 text painted through the glyph plug-in into a PNG.
#include <algorithm>
#include <array>
#include <iostream>

#include "frame_buffer.h"
#include "picture_limits.h"
#include "png_writer.h"
#include "text_layout.h"
#include "tools/plughost/cli/cli.h"
#include "tools/plughost/cli/failure.h"
#include "tools/plughost/cli/plugins.h"
#include "tools/plughost/cli/standard_streams.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/font/font_loading.h"
#include "tools/plughost/readers/file_bytes.h"
#include "tools/plughost/readers/input_error.h"
#include "tools/plughost/readers/number.h"
#include "tools/plughost/readers/utf8.h"

namespace plughost {

namespace {

// The limits in this text are typed by hand, so a change to kMaxColumns, kMaxScale, kMaxTextBytes
// or the picture's pixel limit has to be made here too. The cell count follows from the pixels:
// 16,000,000 / 64 is 250,000. PLUGHOST_DEFAULT_FONT has to be a string literal, as it is joined to
// its neighbours at compile time.
constexpr const char* kHelp =
    "usage: plughost render [--font FILE | --font builtin] [--fg COLOUR] [--bg COLOUR]\n"
    "                       [--columns N] [--scale N] [-o FILE.png | -o -] [TEXT | -]\n"
    "\n"
    "Paints UTF-8 text through the glyph plug-in into a PNG, one 8x8 cell per\n"
    "character with a one-cell margin, wrapping lines at --columns (at a space\n"
    "where the row has one).  TEXT is the argument, or standard input with -\n"
    "(at most 4 MiB).  Characters map to glyphs through the font's Unicode\n"
    "table where it has one; a character the font lacks is drawn as the font's\n"
    "replacement glyph (or '?').  A picture holds at most 16,000,000 pixels,\n"
    "margin and scale included: 250,000 cells at --scale 1.\n"
    "Put -- before a TEXT that starts with a dash.\n"
    "\n"
    "  --font FILE      PSF1 or PSF2 font with 8x8 glyphs, plain or gzip, or\n"
    "                   'builtin' for plughost's own font (default:\n"
    "                   " PLUGHOST_DEFAULT_FONT
    ",\n"
    "                   or the built-in font when that is not installed)\n"
    "  --fg COLOUR      text colour: RRGGBB, #RRGGBB or a name such as\n"
    "                   bright-yellow (default: e0e0e0)\n"
    "  --bg COLOUR      background colour, the same way (default: 101828)\n"
    "  --columns N      wrap at N characters, 1 to 1000 (default: 80)\n"
    "  --scale N        enlarge every pixel to N x N, 1 to 8 (default: 1)\n"
    "  -o, --output F   the PNG to write, - for standard output\n"
    "                   (default: plughost-render.png)\n";

// -o and --output are one entry, and run_render looks it up as "-o".
constexpr std::array kOptions{
    OptionSpec{"--font", true},    OptionSpec{"--fg", true},    OptionSpec{"--bg", true},
    OptionSpec{"--columns", true}, OptionSpec{"--scale", true}, OptionSpec{"-o", true, "--output"},
};

// Standard input beyond this is refused before it is all read: text for
// one picture is far smaller, and an endless stream must not fill memory.
constexpr size_t kMaxTextBytes = size_t{4} << 20;

}  // namespace

// Settles the options, text and layout first, then loads the font and the plug-in, paints the
// cells, enlarges the picture and writes it. Bad options or too much text are thus refused before
// a plug-in is loaded, and no output is written until the whole picture exists.
int run_render(std::span<char* const> argv, const std::optional<std::string>& plugins_dir) {
    const Args args = parse_args("render", kOptions, argv, plugins_dir);
    if (args.help) {
        std::cout << kHelp << kCommonHelp;
        return kExitOk;
    }
    // Words typed without quotes arrive as several arguments; they get a message of their own
    // rather than being joined.
    if (args.positionals.size() != 1) {
        throw Failure(std::string(args.positionals.empty()
                                      ? "give the text to render, or - to read standard input"
                                      : "give the text as one argument (quote it), or - for standard input") +
                      " (see plughost render --help)");
    }
    // The default goes through the same parser as a typed colour, and reading() puts the option's
    // name into the error.
    const uint32_t fg = reading("--fg", [&] { return readers::parse_rgb(args.value("--fg").value_or("e0e0e0")); });
    const uint32_t bg = reading("--bg", [&] { return readers::parse_rgb(args.value("--bg").value_or("101828")); });
    // The last two arguments are the highest and lowest value allowed, in that order.
    const uint32_t columns = reading(
        "--columns", [&] { return readers::parse_u32(args.value("--columns").value_or("80"), kMaxColumns, 1); });
    const uint32_t scale =
        reading("--scale", [&] { return readers::parse_u32(args.value("--scale").value_or("1"), kMaxScale, 1); });
    const std::string output = args.value("-o").value_or("plughost-render.png");

    std::string raw = args.positionals[0];
    // Names the source of the text in later errors, about its encoding as well as its size.
    std::string text_name = "text argument";
    if (raw == "-") {
        text_name = "standard input";
        try {
            const std::vector<uint8_t> bytes = readers::read_stream(stdin_in_binary(), kMaxTextBytes);
            raw.assign(bytes.begin(), bytes.end());
        } catch (const readers::InputError& e) {
            const std::string why = e.what();
            // True when the message starts with "is larger", the opening of refuse_size's text in
            // file_bytes.cpp, so the two have to change together. The user then reads "standard
            // input is larger than 4194304 bytes (4 MiB, the most text read)".
            const bool too_long = why.rfind("is larger", 0) == 0;
            throw Failure("standard input " + why + (too_long ? " (4 MiB, the most text read)" : ""));
        }
    }
    std::u32string text = reading(text_name, [&] { return readers::decode_utf8(raw); });
    // Lets the encoded bytes go before the layout. The decoded text is the bigger of the two, at
    // four bytes a character: 4 MiB of ASCII becomes 16 MiB.
    raw = std::string();
    // A byte-order mark from an editor is not text to draw.
    if (!text.empty() && text.front() == U'\uFEFF') {
        text.erase(0, 1);
    }

    // The layout stops at the first row that no longer fits in a picture.
    const std::optional<TextRows> laid_out =
        lay_out(text, columns, [&](size_t rows, size_t widest) { return picture_fits(rows, widest, scale); });
    if (!laid_out) {
        throw Failure(text_name + " does not fit in one picture: at most " + std::to_string(max_picture_cells(scale)) +
                      " cells, margin included, at --scale " + std::to_string(scale) +
                      " (give less text, or more --columns for short lines)");
    }
    const TextRows& rows = *laid_out;
    // Empty text has a widest row of 0; counting it as 1 keeps one column between the margins.
    const size_t widest = std::max<size_t>(laid_out->widest, 1);

    const ChosenFont chosen = choose_font(args.value("--font"), FontDefault::ConsoleOrBuiltin);
    const readers::Font& font = chosen.font;
    if (chosen.note) {
        // The note goes to standard error, since standard output may be carrying the PNG.
        std::cerr << "plughost render: note: " << *chosen.note << "\n";
    }
    GlyphPlugin glyph = load_glyph(find_plugin(args.plugins_dir, "glyphblit"));

    // The 2 is the margin, one cell on each side. Ten columns and one row make 12 x 3 cells, a
    // frame of 96 x 24 pixels before scaling.
    const auto cells_wide = static_cast<int32_t>(widest + 2);
    const auto cells_high = static_cast<int32_t>(rows.count() + 2);
    FrameBuffer frame(cells_wide * 8, cells_high * 8, bg);
    size_t painted = 0, missing = 0;
    for (size_t r = 0; r < rows.count(); ++r) {
        const std::u32string_view row = rows.row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            const char32_t ch = row[c];
            const auto code = font.glyph_for(ch);
            if (!code) {
                ++missing;
            }
            // The + 1 skips the margin, so the first character lands at (8, 8) and the third of
            // the second row at (24, 16). A character without a glyph is painted with the
            // replacement, so it still fills its cell and the rest of the row stays in place.
            frame.paint(glyph.exports, font.glyphs, static_cast<int32_t>(8 * (c + 1)),
                        static_cast<int32_t>(8 * (r + 1)), code.value_or(font.replacement_glyph()), fg);
            // Replaced characters are counted here as well, so missing is a part of painted and
            // not an addition to it.
            ++painted;
        }
    }
    // The plug-in paints at one pixel per dot whatever the scale, and the enlarging is done
    // afterwards on the finished frame.
    const FrameBuffer picture = scaled(frame, static_cast<int32_t>(scale));
    write_png(output, picture);
    // Picks the singular for exactly 1: "1 row", but "0 rows" and "2 rows".
    const auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // With the picture on standard output, what was done goes to standard
    // error so that it does not mix with the PNG.
    std::ostream& report = output == "-" ? std::cerr : std::cout;
    // Reached only if write_png did not throw, so the line never claims a picture that failed to
    // be written. The size given is that of the enlarged picture.
    report << "rendered " << count(painted, "character", "characters") << " in " << count(rows.count(), "row", "rows")
           << " (the widest " << count(widest, "column", "columns") << ") with " << chosen.name << " into "
           << (output == "-" ? "standard output" : output) << " (" << picture.width << "x" << picture.height << ")";
    if (missing) {
        report << "; " << count(missing, "character is", "characters are")
               << " not in the font and drawn as its replacement glyph";
    }
    report << "\n";
    return kExitOk;
}

}  // namespace plughost
