// Box drawing and block elements, made from what each one is: lines from
// the middle of the cell to some of its four edges, light, heavy or double;
// blocks as filled parts of the cell and shades as pixel patterns.
#include <vector>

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

void set(Glyph& g, int x, int y) {
    g[static_cast<size_t>(y)] = static_cast<uint8_t>(g[static_cast<size_t>(y)] | (0x80u >> x));
}

// One stroke of a line: its row (horizontal) or column (vertical), and on
// which side of the middle it runs.  A light line is one middle stroke, a
// heavy one two, a double one a stroke on each side of the middle.
enum class Side { Middle, Low, High };  // Low: above or left of the middle

struct Stroke {
    int at;
    Side side;
};

std::vector<Stroke> strokes(uint8_t weight) {
    switch (weight) {
        case Light:
            return {{3, Side::Middle}};
        case Heavy:
            return {{3, Side::Middle}, {4, Side::Middle}};
        case Double:
            return {{2, Side::Low}, {5, Side::High}};
        default:
            return {};
    }
}

// The first and last row or column the crossing line takes.
struct Span {
    int low, high;
};

Span span(uint8_t weight) { return weight == Double ? Span{2, 5} : weight == Heavy ? Span{3, 4} : Span{3, 3}; }

// Whether pixel k of a line is drawn: dashed lines leave gaps.
bool drawn_at(int k, uint8_t dashes) {
    switch (dashes) {
        case 2:
            return k % 4 != 3;
        case 3:
            return k % 3 != 2;
        case 4:
            return k % 2 == 0;
        default:
            return true;
    }
}

// Where one stroke of an arm stops near the middle, given the arms across
// it (before: up or left, after: down or right) and their span.  to_high
// is true for an arm running to the high edge (right or down), which
// starts at the value returned; otherwise the arm ends there.
int inner_end(const Stroke& s, bool to_high, bool opposite, bool before, bool after, Span across) {
    const int near = to_high ? across.high : across.low, far = to_high ? across.low : across.high;
    if (!before && !after) {
        return to_high ? 4 : 3;  // nothing crosses: the arm runs to the middle
    }
    if (s.side == Side::Middle) {
        if (opposite) {
            return to_high ? 4 : 3;  // a straight line through the crossing one
        }
        return before && after ? near : far;  // a tee stops at the crossing line, a corner reaches across it
    }
    // A double line's stroke stops where the crossing line runs on its side
    // and closes the corner where it does not.
    const bool crossing_on_its_side = s.side == Side::Low ? before : after;
    if (crossing_on_its_side) {
        return near;
    }
    return far;
}

Glyph lines(const Arms& a, uint8_t dashes) {
    Glyph g{};
    const Span vertical = span(a.up > a.down ? a.up : a.down);
    const Span horizontal = span(a.left > a.right ? a.left : a.right);
    const bool any_vertical = a.up || a.down, any_horizontal = a.left || a.right;
    for (const Stroke& s : strokes(a.right)) {
        const int from = inner_end(s, true, a.left, a.up, a.down, vertical);
        for (int x = any_vertical ? from : 4; x <= 7; ++x) {
            if (drawn_at(x, dashes)) {
                set(g, x, s.at);
            }
        }
    }
    for (const Stroke& s : strokes(a.left)) {
        const int to = inner_end(s, false, a.right, a.up, a.down, vertical);
        for (int x = 0; x <= (any_vertical ? to : 3); ++x) {
            if (drawn_at(x, dashes)) {
                set(g, x, s.at);
            }
        }
    }
    for (const Stroke& s : strokes(a.down)) {
        const int from = inner_end(s, true, a.up, a.left, a.right, horizontal);
        for (int y = any_horizontal ? from : 4; y <= 7; ++y) {
            if (drawn_at(y, dashes)) {
                set(g, s.at, y);
            }
        }
    }
    for (const Stroke& s : strokes(a.up)) {
        const int to = inner_end(s, false, a.down, a.left, a.right, horizontal);
        for (int y = 0; y <= (any_horizontal ? to : 3); ++y) {
            if (drawn_at(y, dashes)) {
                set(g, s.at, y);
            }
        }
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
