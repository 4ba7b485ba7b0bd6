#include "text_screen.h"

#include <bit>
#include <string_view>

namespace bench {

namespace {

// A shell session and the opening of Moby-Dick (public domain): prose,
// code-like lines and blank space, in the mix a console shows.
constexpr std::string_view kScreen[kRows] = {
    "user@ez80:~/moby$ head -c 1600 chapter-001.txt | fold -s -w 78",
    "CHAPTER 1. Loomings.",
    "",
    "Call me Ishmael. Some years ago--never mind how long precisely--having little",
    "or no money in my purse, and nothing particular to interest me on shore, I",
    "thought I would sail about a little and see the watery part of the world. It",
    "is a way I have of driving off the spleen and regulating the circulation.",
    "Whenever I find myself growing grim about the mouth; whenever it is a damp,",
    "drizzly November in my soul; whenever I find myself involuntarily pausing",
    "before coffin warehouses, and bringing up the rear of every funeral I meet;",
    "and especially whenever my hypos get such an upper hand of me, that it",
    "requires a strong moral principle to prevent me from deliberately stepping",
    "into the street, and methodically knocking people's hats off--then, I account",
    "it high time to get to sea as soon as I can. This is my substitute for pistol",
    "and ball. With a philosophical flourish Cato throws himself upon his sword; I",
    "quietly take to the ship. There is nothing surprising in this. If they but",
    "knew it, almost all men in their degree, some time or other, cherish very",
    "nearly the same feelings towards the ocean with me.",
    "",
    "user@ez80:~/moby$ wc -lwc chapter-*.txt | tail -n 3",
    "   212   2215  12498 chapter-134.txt",
    "   205   2420  13622 chapter-135.txt",
    " 22108 215136 1238715 total",
    "user@ez80:~/moby$ ls -l --time-style=+%Y-%m-%d | grep -c '^-rw'    # [0x87 & 3]",
    "user@ez80:~/moby$ _",
};

constexpr bool lines_fit() {
    for (std::string_view line : kScreen) {
        if (line.size() > static_cast<size_t>(kColumns)) {
            return false;
        }
    }
    return true;
}
static_assert(lines_fit(), "every line of the screen fits in 80 columns");

}  // namespace

std::vector<int32_t> text_screen_codes(const ConsoleFont& font) {
    std::vector<int32_t> codes;
    codes.reserve(kCells);
    for (std::string_view line : kScreen) {
        for (int32_t col = 0; col < kColumns; ++col) {
            const char c = static_cast<size_t>(col) < line.size() ? line[static_cast<size_t>(col)] : ' ';
            codes.push_back(static_cast<int32_t>(font.glyph_or_replacement(static_cast<unsigned char>(c))));
        }
    }
    return codes;
}

double set_pixel_share(const ConsoleFont& font, const std::vector<int32_t>& codes) {
    size_t set = 0;
    for (int32_t code : codes) {
        for (int r = 0; r < 8; ++r) {
            set += static_cast<size_t>(std::popcount(font.glyphs[size_t(code) * 8u + size_t(r)]));
        }
    }
    return double(set) / (double(codes.size()) * 64.0);
}

}  // namespace bench
