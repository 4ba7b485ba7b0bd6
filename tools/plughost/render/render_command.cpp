// plughost render: UTF-8 text painted through the glyph plug-in into a PNG.
#include <algorithm>
#include <array>
#include <iostream>

#include "picture_options.h"
#include "tools/common/cli/cli.h"
#include "tools/common/cli/failure.h"
#include "tools/common/cli/output_file.h"
#include "tools/common/cli/plugins.h"
#include "tools/common/cli/standard_streams.h"
#include "tools/common/picture/frame_buffer.h"
#include "tools/common/picture/picture_limits.h"
#include "tools/common/picture/png_writer.h"
#include "tools/common/picture/text_layout.h"
#include "tools/common/readers/file_bytes.h"
#include "tools/common/readers/input_error.h"
#include "tools/common/readers/number.h"
#include "tools/common/readers/utf8.h"
#include "tools/plughost/commands.h"
#include "tools/plughost/render/font_loading.h"

namespace plughost {

namespace {

struct RenderOptions : PictureArgs {
    using Base = PictureArgs;
    std::string fg;  // read as a colour once the text is known to be there
    std::string bg;
    uint32_t columns = 0;
    bool verbose = false;
};

constexpr auto kOptions = options_of<RenderOptions>(std::array{
    font_option({}, PLUGHOST_DEFAULT_FONT ", or the built-in font when that is not installed"),
    Option{.name = "--fg",
           .argument = "COLOUR",
           .help = "text colour: RRGGBB, #RRGGBB or a colour name",
           .default_value = "e0e0e0",
           .completion = Completion::Colour,
           .into = member<&RenderOptions::fg>},
    Option{.name = "--bg",
           .argument = "COLOUR",
           .help = "background colour, the same way",
           .default_value = "101828",
           .completion = Completion::Colour,
           .into = member<&RenderOptions::bg>},
    Option{.name = "--columns",
           .argument = "N",
           .help = "wrap at N characters",
           .default_value = "80",
           .range = {1, kMaxColumns},
           .into = member<&RenderOptions::columns>},
    kScaleOption,
    png_output_option("plughost-render.png"),
    Option{.name = "--verbose",
           .argument = {},
           .help = "also say why the built-in font stands in for the console font, when it does",
           .into = member<&RenderOptions::verbose>},
});

constexpr std::array kExamples{
    Example{"plughost render 'Hello, world'", "paints the text into plughost-render.png"},
    Example{"plughost render --fg bright-yellow --bg 000080 --scale 3 -o hello.png Hello",
            "yellow on navy blue, three times as large, into hello.png"},
    Example{"printf 'two\\nlines\\n' | plughost render -o - - > lines.png",
            "the text from standard input, the PNG to standard output"},
};

// Standard input beyond this is refused before it is all read: text for
// one picture is far smaller, and an endless stream must not fill memory.
constexpr size_t kMaxTextBytes = size_t{4} << 20;

// The text to paint and what to call it in messages: the argument as given,
// or standard input for -; a byte-order mark from an editor is not text to
// draw.
struct SourceText {
    std::u32string text;
    std::string name;
};

// The one operand: the text, or - for standard input.
const std::string& text_operand(const RenderOptions& args) {
    if (args.positionals.size() != 1) {
        throw Failure(std::string(args.positionals.empty()
                                      ? "give the text to render, or - to read standard input"
                                      : "give the text as one argument (quote it), or - for standard input") +
                      " (see plughost render --help)");
    }
    return args.positionals[0];
}

SourceText source_text(std::string raw) {
    SourceText source{{}, "text argument"};
    if (raw == "-") {
        source.name = "standard input";
        try {
            const std::vector<uint8_t> bytes = readers::read_stream(stdin_in_binary(), kMaxTextBytes);
            raw.assign(bytes.begin(), bytes.end());
        } catch (const readers::InputError& e) {
            const std::string why = e.what();
            const bool too_long = why.rfind("is larger", 0) == 0;
            throw Failure("standard input " + why + (too_long ? " (4 MiB, the most text read)" : ""));
        }
    }
    source.text = reading(source.name, [&] { return readers::decode_utf8(raw); });
    if (!source.text.empty() && source.text.front() == U'\uFEFF') {
        source.text.erase(0, 1);
    }
    return source;
}

// The rows, stopping at the first that no longer fits in a picture.
TextRows laid_out_rows(const SourceText& source, uint32_t columns, uint32_t scale) {
    std::optional<TextRows> rows =
        lay_out(source.text, columns, [&](size_t n, size_t widest) { return picture_fits(n, widest, scale); });
    if (!rows) {
        throw Failure(source.name + " does not fit in one picture: at most " +
                      std::to_string(max_picture_cells(scale)) + " cells, margin included, at --scale " +
                      std::to_string(scale) + " (give less text, or more --columns for short lines)");
    }
    return std::move(*rows);
}

// The rows painted one cell per character inside a one-cell margin; a
// character the font lacks is drawn as its replacement glyph and counted.
struct Painting {
    FrameBuffer frame;
    size_t painted = 0, missing = 0;
};

Painting paint_rows(const GlyphPlugin& glyph, const readers::Font& font, const TextRows& rows, size_t widest,
                    uint32_t fg, uint32_t bg) {
    const auto cells_wide = static_cast<int32_t>(widest + 2);
    const auto cells_high = static_cast<int32_t>(rows.count() + 2);
    Painting p{FrameBuffer(cells_wide * 8, cells_high * 8, bg)};
    for (size_t r = 0; r < rows.count(); ++r) {
        const std::u32string_view row = rows.row(r);
        for (size_t c = 0; c < row.size(); ++c) {
            const auto code = font.glyph_for(row[c]);
            if (!code) {
                ++p.missing;
            }
            p.frame.paint(glyph.exports, font.glyphs, static_cast<int32_t>(8 * (c + 1)),
                          static_cast<int32_t>(8 * (r + 1)), code.value_or(font.replacement_glyph()), fg);
            ++p.painted;
        }
    }
    return p;
}

std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

static int run_render(const RenderOptions& args) {
    const std::string& operand = text_operand(args);
    const uint32_t fg = reading("--fg", [&] { return readers::parse_rgb(args.fg); });
    const uint32_t bg = reading("--bg", [&] { return readers::parse_rgb(args.bg); });
    const uint32_t columns = args.columns;
    const uint32_t scale = args.scale;
    const std::string& output = args.output;
    refuse_terminal_output(output, "a PNG");
    OutputSet outputs;
    const size_t png = outputs.add(output, "-o");
    const SourceText source = source_text(operand);
    const TextRows rows = laid_out_rows(source, columns, scale);
    const size_t widest = std::max<size_t>(rows.widest, 1);

    const ChosenFont chosen = choose_font(args.font, FontDefault::ConsoleOrBuiltin);
    // The report names the font painted with; why the built-in one stands
    // in is news once, not on every run of a set-up without console fonts.
    if (chosen.note && args.verbose) {
        std::cerr << "plughost render: note: " << *chosen.note << "\n";
    }
    GlyphPlugin glyph = open_glyph(find_plugin(args.plugins_dir, "glyphblit"));
    const Painting painting = paint_rows(glyph, chosen.font, rows, widest, fg, bg);
    const FrameBuffer picture = scaled(painting.frame, static_cast<int32_t>(scale));
    outputs.put(png, png_bytes(output, picture));
    outputs.commit();

    // With the picture on standard output, what was done goes to standard
    // error so that it does not mix with the PNG.
    std::ostream& report = output == "-" ? std::cerr : std::cout;
    report << "rendered " << count(painting.painted, "character", "characters") << " in "
           << count(rows.count(), "row", "rows") << " (the widest " << count(widest, "column", "columns") << ") with "
           << hostkit::escaped(chosen.name) << " into "
           << (output == "-" ? "standard output" : hostkit::escaped(output)) << " (" << picture.width << "x"
           << picture.height << ")";
    if (painting.missing) {
        report << "; " << count(painting.missing, "character is", "characters are")
               << " not in the font and drawn as its replacement glyph";
    }
    report << "\n";
    return kExitOk;
}

const Command render_command{
    .name = "render",
    .summary = "paint UTF-8 text in an 8x8 console font into a PNG",
    .operands = "[TEXT | -]",
    .description =
        "Paints UTF-8 text through the glyph plug-in into a PNG, one 8x8 cell per character with a one-cell "
        "margin, wrapping lines at --columns (at a space where the row has one).  TEXT is the argument, or "
        "standard input with - (at most 4 MiB).  Characters map to glyphs through the font's Unicode table where "
        "it has one; a character the font lacks is drawn as the font's replacement glyph (or '?').  A picture "
        "holds at most 16,000,000 pixels, margin and scale included: 250,000 cells at --scale 1.  Put -- before "
        "a TEXT that starts with a dash.",
    .options = kOptions,
    .examples = kExamples,
    .run = run_parsed<RenderOptions, run_render>,
};

}  // namespace plughost
