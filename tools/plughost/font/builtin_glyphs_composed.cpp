// Latin-1's letters with marks, each put together from its base letter and
// the mark, so that all of them share the letters' shapes.
#include <algorithm>

#include "builtin_glyphs.h"

namespace plughost::builtin {

namespace {

enum class Mark { Grave, Acute, Circumflex, Tilde, Diaeresis, Ring, Cedilla, Stroke };

// The two rows a mark takes above a letter.
constexpr std::array<std::array<uint8_t, 2>, 6> kMarkRows{{
    {0b00110000, 0b00011000},  // grave
    {0b00001100, 0b00011000},  // acute
    {0b00111000, 0b01101100},  // circumflex
    {0b01110110, 0b11011100},  // tilde
    {0b01101100, 0b00000000},  // diaeresis
    {0b00111000, 0b00101000},  // ring
}};

struct Composition {
    char32_t code;
    char32_t base;
    Mark mark;
};

constexpr Composition kLetters[] = {
    {0xC0, 'A', Mark::Grave},      {0xC1, 'A', Mark::Acute},        {0xC2, 'A', Mark::Circumflex},
    {0xC3, 'A', Mark::Tilde},      {0xC4, 'A', Mark::Diaeresis},    {0xC5, 'A', Mark::Ring},
    {0xC7, 'C', Mark::Cedilla},    {0xC8, 'E', Mark::Grave},        {0xC9, 'E', Mark::Acute},
    {0xCA, 'E', Mark::Circumflex}, {0xCB, 'E', Mark::Diaeresis},    {0xCC, 'I', Mark::Grave},
    {0xCD, 'I', Mark::Acute},      {0xCE, 'I', Mark::Circumflex},   {0xCF, 'I', Mark::Diaeresis},
    {0xD1, 'N', Mark::Tilde},      {0xD2, 'O', Mark::Grave},        {0xD3, 'O', Mark::Acute},
    {0xD4, 'O', Mark::Circumflex}, {0xD5, 'O', Mark::Tilde},        {0xD6, 'O', Mark::Diaeresis},
    {0xD8, 'O', Mark::Stroke},     {0xD9, 'U', Mark::Grave},        {0xDA, 'U', Mark::Acute},
    {0xDB, 'U', Mark::Circumflex}, {0xDC, 'U', Mark::Diaeresis},    {0xDD, 'Y', Mark::Acute},
    {0xE0, 'a', Mark::Grave},      {0xE1, 'a', Mark::Acute},        {0xE2, 'a', Mark::Circumflex},
    {0xE3, 'a', Mark::Tilde},      {0xE4, 'a', Mark::Diaeresis},    {0xE5, 'a', Mark::Ring},
    {0xE7, 'c', Mark::Cedilla},    {0xE8, 'e', Mark::Grave},        {0xE9, 'e', Mark::Acute},
    {0xEA, 'e', Mark::Circumflex}, {0xEB, 'e', Mark::Diaeresis},    {0xEC, 0x131, Mark::Grave},
    {0xED, 0x131, Mark::Acute},    {0xEE, 0x131, Mark::Circumflex}, {0xEF, 0x131, Mark::Diaeresis},
    {0xF1, 'n', Mark::Tilde},      {0xF2, 'o', Mark::Grave},        {0xF3, 'o', Mark::Acute},
    {0xF4, 'o', Mark::Circumflex}, {0xF5, 'o', Mark::Tilde},        {0xF6, 'o', Mark::Diaeresis},
    {0xF8, 'o', Mark::Stroke},     {0xF9, 'u', Mark::Grave},        {0xFA, 'u', Mark::Acute},
    {0xFB, 'u', Mark::Circumflex}, {0xFC, 'u', Mark::Diaeresis},    {0xFD, 'y', Mark::Acute},
    {0xFF, 'y', Mark::Diaeresis},
};

bool is_capital(char32_t base) { return base >= 'A' && base <= 'Z'; }

// A capital pressed into rows 2-7 to make room for a mark: one of its
// repeated rows (a straight stretch of a stem) is left out.
Glyph pressed(const Glyph& capital) {
    size_t drop = 1;
    for (size_t r = 1; r < 6; ++r) {
        if (capital[r] == capital[r + 1]) {
            drop = r;
            break;
        }
    }
    Glyph g{};
    size_t to = 2;
    for (size_t r = 0; r < 7; ++r) {
        if (r != drop) {
            g[to++] = capital[r];
        }
    }
    return g;
}

}  // namespace

std::optional<Glyph> composed_letter(char32_t code, const std::function<Glyph(char32_t)>& base_glyph) {
    const auto it =
        std::find_if(std::begin(kLetters), std::end(kLetters), [&](const Composition& c) { return c.code == code; });
    if (it == std::end(kLetters)) {
        return std::nullopt;
    }
    Glyph g{};
    if (it->base == 0x131) {
        // A small i without its dot, so the mark takes the dot's place.
        g = base_glyph('i');
        g[0] = 0;
    } else {
        g = base_glyph(it->base);
    }
    switch (it->mark) {
        case Mark::Cedilla:
            g[7] = 0b00011000;
            return g;
        case Mark::Stroke: {
            // A stroke from the top right to the bottom left of the letter.
            const size_t top = is_capital(it->base) ? 0 : 2;
            for (size_t r = top; r < 7; ++r) {
                g[r] = static_cast<uint8_t>(g[r] | (0x80u >> (6 - (r - top) * 6 / (6 - top))));
            }
            return g;
        }
        default:
            break;
    }
    if (is_capital(it->base)) {
        g = pressed(g);
    }
    const auto& mark = kMarkRows[static_cast<size_t>(it->mark)];
    g[0] = static_cast<uint8_t>(g[0] | mark[0]);
    g[1] = static_cast<uint8_t>(g[1] | mark[1]);
    return g;
}

}  // namespace plughost::builtin
