// Box drawing and block elements, made from what each one is: lines from
// the middle of the cell to some of its four edges, light, heavy or double;
// blocks as filled parts of the cell and shades as pixel patterns.
#include "builtin_glyphs.h"

namespace plughost::builtin {

namespace {

// The weight of the line towards one edge.
enum : uint8_t { None = 0, Light = 1, Heavy = 2, Double = 3 };

struct Arms {
    uint8_t left, right, up, down;
};

// U+2500 to U+254B, in the order the code points name them (left, right,
// up, down); the dashed lines among them are marked by a dash count.
struct LineShape {
    Arms arms;
    uint8_t dashes;  // 0: solid
};

constexpr LineShape kLines[] = {
    {{1, 1, 0, 0}, 0}, {{2, 2, 0, 0}, 0}, {{0, 0, 1, 1}, 0}, {{0, 0, 2, 2}, 0},  // 2500
    {{1, 1, 0, 0}, 3}, {{2, 2, 0, 0}, 3}, {{0, 0, 1, 1}, 3}, {{0, 0, 2, 2}, 3},  // 2504
    {{1, 1, 0, 0}, 4}, {{2, 2, 0, 0}, 4}, {{0, 0, 1, 1}, 4}, {{0, 0, 2, 2}, 4},  // 2508
    {{0, 1, 0, 1}, 0}, {{0, 2, 0, 1}, 0}, {{0, 1, 0, 2}, 0}, {{0, 2, 0, 2}, 0},  // 250C
    {{1, 0, 0, 1}, 0}, {{2, 0, 0, 1}, 0}, {{1, 0, 0, 2}, 0}, {{2, 0, 0, 2}, 0},  // 2510
    {{0, 1, 1, 0}, 0}, {{0, 2, 1, 0}, 0}, {{0, 1, 2, 0}, 0}, {{0, 2, 2, 0}, 0},  // 2514
    {{1, 0, 1, 0}, 0}, {{2, 0, 1, 0}, 0}, {{1, 0, 2, 0}, 0}, {{2, 0, 2, 0}, 0},  // 2518
    {{0, 1, 1, 1}, 0}, {{0, 2, 1, 1}, 0}, {{0, 1, 2, 1}, 0}, {{0, 1, 1, 2}, 0},  // 251C
    {{0, 1, 2, 2}, 0}, {{0, 2, 2, 1}, 0}, {{0, 2, 1, 2}, 0}, {{0, 2, 2, 2}, 0},  // 2520
    {{1, 0, 1, 1}, 0}, {{2, 0, 1, 1}, 0}, {{1, 0, 2, 1}, 0}, {{1, 0, 1, 2}, 0},  // 2524
    {{1, 0, 2, 2}, 0}, {{2, 0, 2, 1}, 0}, {{2, 0, 1, 2}, 0}, {{2, 0, 2, 2}, 0},  // 2528
    {{1, 1, 0, 1}, 0}, {{2, 1, 0, 1}, 0}, {{1, 2, 0, 1}, 0}, {{2, 2, 0, 1}, 0},  // 252C
    {{1, 1, 0, 2}, 0}, {{2, 1, 0, 2}, 0}, {{1, 2, 0, 2}, 0}, {{2, 2, 0, 2}, 0},  // 2530
    {{1, 1, 1, 0}, 0}, {{2, 1, 1, 0}, 0}, {{1, 2, 1, 0}, 0}, {{2, 2, 1, 0}, 0},  // 2534
    {{1, 1, 2, 0}, 0}, {{2, 1, 2, 0}, 0}, {{1, 2, 2, 0}, 0}, {{2, 2, 2, 0}, 0},  // 2538
    {{1, 1, 1, 1}, 0}, {{2, 1, 1, 1}, 0}, {{1, 2, 1, 1}, 0}, {{2, 2, 1, 1}, 0},  // 253C
    {{1, 1, 2, 1}, 0}, {{1, 1, 1, 2}, 0}, {{1, 1, 2, 2}, 0}, {{2, 1, 2, 1}, 0},  // 2540
    {{1, 2, 2, 1}, 0}, {{2, 1, 1, 2}, 0}, {{1, 2, 1, 2}, 0}, {{2, 2, 2, 1}, 0},  // 2544
    {{2, 2, 1, 2}, 0}, {{2, 1, 2, 2}, 0}, {{1, 2, 2, 2}, 0}, {{2, 2, 2, 2}, 0},  // 2548
    {{1, 1, 0, 0}, 2}, {{2, 2, 0, 0}, 2}, {{0, 0, 1, 1}, 2}, {{0, 0, 2, 2}, 2},  // 254C
};

// U+2550 to U+256C: single and double lines.
constexpr Arms kDoubleLines[] = {
    {3, 3, 0, 0}, {0, 0, 3, 3},                // 2550
    {0, 3, 0, 1}, {0, 1, 0, 3}, {0, 3, 0, 3},  // 2552
    {3, 0, 0, 1}, {1, 0, 0, 3}, {3, 0, 0, 3},  // 2555
    {0, 3, 1, 0}, {0, 1, 3, 0}, {0, 3, 3, 0},  // 2558
    {3, 0, 1, 0}, {1, 0, 3, 0}, {3, 0, 3, 0},  // 255B
    {0, 3, 1, 1}, {0, 1, 3, 3}, {0, 3, 3, 3},  // 255E
    {3, 0, 1, 1}, {1, 0, 3, 3}, {3, 0, 3, 3},  // 2561
    {3, 3, 0, 1}, {1, 1, 0, 3}, {3, 3, 0, 3},  // 2564
    {3, 3, 1, 0}, {1, 1, 3, 0}, {3, 3, 3, 0},  // 2567
    {3, 3, 1, 1}, {1, 1, 3, 3}, {3, 3, 3, 3},  // 256A
};

// U+2574 to U+257F: half lines.
constexpr Arms kHalfLines[] = {
    {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1},  // 2574
    {2, 0, 0, 0}, {0, 0, 2, 0}, {0, 2, 0, 0}, {0, 0, 0, 2},  // 2578
    {1, 2, 0, 0}, {0, 0, 1, 2}, {2, 1, 0, 0}, {0, 0, 2, 1},  // 257C
};

void set(Glyph& g, int x, int y) { g[static_cast<size_t>(y)] = static_cast<uint8_t>(g[static_cast<size_t>(y)] | (0x80u >> x)); }

// The rows (for a horizontal arm) or columns (for a vertical one) a line
// of a weight takes, and how far past the middle it reaches so that arms
// meet: the middle is between pixels 3 and 4.
struct Strokes {
    int first, second;  // second < 0: one stroke
    int reach_low, reach_high;
};

Strokes strokes(uint8_t weight) {
    switch (weight) {
        case Heavy:
            return {3, 4, 3, 4};
        case Double:
            return {2, 5, 2, 5};
        default:
            return {3, -1, 3, 3};
    }
}

// Whether pixel k of a line is drawn: dashed lines leave gaps.
bool drawn_at(int k, uint8_t dashes) {
    switch (dashes) {
        case 2:
            return k % 4 != 3;
        case 3:
            return k % 3 != 2 && k < 8;
        case 4:
            return k % 2 == 0;
        default:
            return true;
    }
}

Glyph lines(const Arms& a, uint8_t dashes) {
    Glyph g{};
    // The widest vertical line sets where horizontal arms stop, and the
    // other way round, so that the lines join.
    const uint8_t vertical = a.up > a.down ? a.up : a.down;
    const uint8_t horizontal = a.left > a.right ? a.left : a.right;
    const Strokes v = strokes(vertical), h = strokes(horizontal);
    const auto horizontal_arm = [&](uint8_t weight, int from, int to) {
        const Strokes s = strokes(weight);
        for (int x = from; x <= to; ++x) {
            if (drawn_at(x, dashes)) {
                set(g, x, s.first);
                if (s.second >= 0) {
                    set(g, x, s.second);
                }
            }
        }
    };
    const auto vertical_arm = [&](uint8_t weight, int from, int to) {
        const Strokes s = strokes(weight);
        for (int y = from; y <= to; ++y) {
            if (drawn_at(y, dashes)) {
                set(g, s.first, y);
                if (s.second >= 0) {
                    set(g, s.second, y);
                }
            }
        }
    };
    if (a.left) {
        horizontal_arm(a.left, 0, vertical ? v.reach_high : 3);
    }
    if (a.right) {
        horizontal_arm(a.right, vertical ? v.reach_low : 4, 7);
    }
    if (a.up) {
        vertical_arm(a.up, 0, horizontal ? h.reach_high : 3);
    }
    if (a.down) {
        vertical_arm(a.down, horizontal ? h.reach_low : 4, 7);
    }
    return g;
}

// A rounded corner: the two arms stop short of the corner pixel, so they
// meet on a diagonal.
Glyph arc(bool right, bool down) {
    Glyph g{};
    for (int x = right ? 4 : 0; x <= (right ? 7 : 2); ++x) {
        set(g, x, 3);
    }
    for (int y = down ? 4 : 0; y <= (down ? 7 : 2); ++y) {
        set(g, 3, y);
    }
    return g;
}

Glyph block(int top, int bottom, int left, int right) {
    Glyph g{};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            set(g, x, y);
        }
    }
    return g;
}

Glyph merged(std::initializer_list<Glyph> parts) {
    Glyph g{};
    for (const Glyph& p : parts) {
        for (size_t r = 0; r < 8; ++r) {
            g[r] = static_cast<uint8_t>(g[r] | p[r]);
        }
    }
    return g;
}

Glyph shade(uint8_t even_rows, uint8_t odd_rows) {
    Glyph g{};
    for (size_t r = 0; r < 8; ++r) {
        g[r] = r % 2 ? odd_rows : even_rows;
    }
    return g;
}

std::optional<Glyph> block_element(char32_t code) {
    const Glyph ul = block(0, 4, 0, 4), ur = block(0, 4, 4, 8), ll = block(4, 8, 0, 4), lr = block(4, 8, 4, 8);
    const int n = static_cast<int>(code - 0x2580);
    if (n == 0) {
        return block(0, 4, 0, 8);
    }
    if (n >= 1 && n <= 8) {
        return block(8 - n, 8, 0, 8);  // lower eighths, up to the full block
    }
    if (n >= 9 && n <= 15) {
        return block(0, 8, 0, 16 - n);  // left seven eighths down to one
    }
    switch (code) {
        case 0x2590:
            return block(0, 8, 4, 8);
        case 0x2591:
            return shade(0b10001000, 0b00100010);
        case 0x2592:
            return shade(0b10101010, 0b01010101);
        case 0x2593:
            return shade(0b11101110, 0b10111011);
        case 0x2594:
            return block(0, 1, 0, 8);
        case 0x2595:
            return block(0, 8, 7, 8);
        case 0x2596:
            return ll;
        case 0x2597:
            return lr;
        case 0x2598:
            return ul;
        case 0x2599:
            return merged({ul, ll, lr});
        case 0x259A:
            return merged({ul, lr});
        case 0x259B:
            return merged({ul, ur, ll});
        case 0x259C:
            return merged({ul, ur, lr});
        case 0x259D:
            return ur;
        case 0x259E:
            return merged({ur, ll});
        case 0x259F:
            return merged({ur, ll, lr});
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<Glyph> line_or_block(char32_t code) {
    if (code >= 0x2500 && code <= 0x254F) {
        const LineShape& s = kLines[code - 0x2500];
        return lines(s.arms, s.dashes);
    }
    if (code >= 0x2550 && code <= 0x256C) {
        return lines(kDoubleLines[code - 0x2550], 0);
    }
    switch (code) {
        case 0x256D:
            return arc(true, true);
        case 0x256E:
            return arc(false, true);
        case 0x256F:
            return arc(false, false);
        case 0x2570:
            return arc(true, false);
        default:
            break;
    }
    if (code >= 0x2571 && code <= 0x2573) {
        Glyph g{};
        for (int k = 0; k < 8; ++k) {
            if (code != 0x2572) {
                set(g, 7 - k, k);
            }
            if (code != 0x2571) {
                set(g, k, k);
            }
        }
        return g;
    }
    if (code >= 0x2574 && code <= 0x257F) {
        return lines(kHalfLines[code - 0x2574], 0);
    }
    if (code >= 0x2580 && code <= 0x259F) {
        return block_element(code);
    }
    return std::nullopt;
}

}  // namespace plughost::builtin
