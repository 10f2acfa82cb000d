#include "ppu/console_picture.h"

#include <cmath>
#include <cstring>

#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "video/colour.h"
#include "video/video.h"

namespace {

// The frame as drawn, in the frame surface's pixels (8, 16 or 32 bits, as
// its depth asks), copied into the surface at the frame's end.
uint8_t picture[240][256 * 4];

// What the PPU holds of the lines it draws, beyond ConsolePpuState.
struct LineState {
    // The background by pixel of its fetched tiles: palette index (group * 4
    // + colour, 0 where the pattern is transparent). Tiles 0 and 1 come from
    // the line before (dots 321-336), 2-33 from dots 1-256; pixel x shows
    // entry x + fine X.
    uint8_t background[34 * 8];
    // The fetch in progress: name table byte, attribute group, pattern low byte.
    uint8_t fetchName, fetchGroup, fetchLow;
    // Sprites of the line being drawn, by pixel: 0 none, else the palette
    // index (0x10 + group * 4 + colour) with kBehind and kSprite0 above it.
    uint8_t spriteLine[256];
    bool spritesOnLine;
    // The evaluation's result for the next line: up to eight slots of OAM bytes.
    uint8_t slots[8][4];
    int32_t slotCount;
    bool slot0IsSprite0;
    // The dot of this line at which the evaluation finds a ninth sprite; -1 none.
    int32_t overflowAt;
};
LineState held = {};
LineState saved = {};
constexpr uint8_t kBehind = 0x20;
constexpr uint8_t kSprite0 = 0x40;

// Each bit of a byte spread to a byte of its own, bit 7 first.
struct Spread {
    uint64_t bytes[256];
};
constexpr Spread makeSpread() {
    Spread t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t.bytes[b] |= uint64_t{1} << (8 * i);
    return t;
}
constexpr Spread kSpread = makeSpread();

// Each byte with its bits in the other order.
struct Reversed {
    uint8_t bytes[256];
};
constexpr Reversed makeReversed() {
    Reversed t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) t.bytes[b] = static_cast<uint8_t>(t.bytes[b] | (0x80 >> i));
    return t;
}
constexpr Reversed kReversed = makeReversed();

uint8_t bgBase() { return (ppu.ppuRegs[0] & kControlBackgroundPlane) ? 0x10 : 0x00; }

// ---- the background ----

// A fetched tile's eight pixels, as palette indexes, into its place.
inline void storeTile(int32_t tile, uint8_t low, uint8_t high, uint8_t group) {
    const uint64_t pixels = kSpread.bytes[low] | (kSpread.bytes[high] << 1) | (kSpread.bytes[low | high] * group);
    std::memcpy(held.background + tile * 8, &pixels, 8);
}

// Fetch dots of one tile (dot d, phase (d - 1) & 7): the name table byte at
// phase 1, the attribute at 3, the pattern's low plane at 5, high at 7; X
// steps at the tile's last dot.
void fetchPhase(ConsolePpuState& s, int32_t phase, int32_t tile) {
    switch (phase) {
        case 1: held.fetchName = ppuRead(static_cast<uint16_t>(0x2000 | (s.v & 0x0FFF))); break;
        case 3: {
            const uint16_t at = static_cast<uint16_t>(0x23C0 | (s.v & 0x0C00) | ((s.v >> 4) & 0x38) | ((s.v >> 2) & 7));
            const int shift = ((s.v >> 4) & 4) | (s.v & 2);
            held.fetchGroup = static_cast<uint8_t>(((ppuRead(at) >> shift) & 3) << 2);
            break;
        }
        case 5:
            held.fetchLow = ppuRead(static_cast<uint16_t>((bgBase() << 8) + held.fetchName * 16 + ((s.v >> 12) & 7)));
            break;
        case 7: {
            const uint8_t high =
                ppuRead(static_cast<uint16_t>((bgBase() << 8) + held.fetchName * 16 + ((s.v >> 12) & 7) + 8));
            storeTile(tile, held.fetchLow, high, held.fetchGroup);
            consolePictureIncrementX(s);
            break;
        }
        default: break;
    }
}

// A whole tile's fetches at once, as its four phases would give them.
inline void fetchTile(ConsolePpuState& s, int32_t tile) {
    const uint16_t v = s.v;
    const uint8_t* table = ppu.ppuMemory + 0x2000 + mirrorNameTable(static_cast<uint16_t>(0x2000 | (v & 0x0C00)));
    const uint8_t name = table[v & 0x03FF];
    const uint8_t attribute = table[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)];
    const uint8_t group = static_cast<uint8_t>(((attribute >> (((v >> 4) & 4) | (v & 2))) & 3) << 2);
    uint8_t low = 0, high = 0;
    if (chrMem) {
        const uint8_t* row = chrMem + (bgBase() << 8) + name * 16 + ((v >> 12) & 7);
        low = row[0];
        high = row[8];
    }
    storeTile(tile, low, high, group);
    consolePictureIncrementX(s);
}

// The fetches of dots [from, to) within 1-256 or 321-336.
void fetchDots(ConsolePpuState& s, int32_t from, int32_t to, int32_t firstDot, int32_t firstTile) {
    for (int32_t d = from; d < to; ++d) {
        const int32_t phase = (d - 1) & 7;
        const int32_t tile = firstTile + (d - firstDot) / 8;
        // A whole tile at once where the run holds all of it.
        if (phase == 0 && d + 8 <= to) {
            fetchTile(s, tile);
            d += 7;
            continue;
        }
        fetchPhase(s, phase, tile);
    }
}

// ---- sprites ----

int32_t spriteHeight() { return (ppu.ppuRegs[0] & kControlTallSprites) ? 16 : 8; }

// "PPU sprite evaluation": up to eight sprites in range of the next line, in
// OAM order, two dots a sprite checked and eight a sprite copied from dot
// 65; past the eighth, the search reads the wrong byte of each entry (m
// stepping with n, no carry) and sets the overflow flag when that byte is
// in range: the documented false positives and negatives.
void evaluate(int32_t line) {
    const int32_t height = spriteHeight();
    const auto inRange = [line, height](uint8_t y) { return line - y >= 0 && line - y < height; };
    held.slotCount = 0;
    held.slot0IsSprite0 = false;
    held.overflowAt = -1;
    // `dot`: where the Y byte of the entry checked next is read.
    int32_t n = 0, dot = 65;
    for (; n < 64 && held.slotCount < 8; ++n) {
        const uint8_t* entry = ppu.oam + n * 4;
        if (!inRange(entry[0])) {
            dot += 2;
            continue;
        }
        if (n == 0) held.slot0IsSprite0 = true;
        std::memcpy(held.slots[held.slotCount++], entry, 4);
        dot += 8;
    }
    for (int32_t m = 0; n < 64; dot += 2) {
        if (inRange(ppu.oam[n * 4 + m])) {
            held.overflowAt = dot;
            break;
        }
        ++n;
        m = (m + 1) & 3;
    }
}

// "PPU sprite evaluation": slot i's pattern for the next line is fetched
// over dots 257 + 8i to 264 + 8i, with the size and table $2000 has then;
// laid out by pixel where no lower slot has an opaque one.
int32_t slotFetchDot(int32_t i) { return 263 + 8 * i; }

void fetchSlot(int32_t line, int32_t i) {
    const bool tall = spriteHeight() == 16;
    const uint8_t* e = held.slots[i];
    int32_t row = line - e[0];
    if (e[2] & 0x80) row = (tall ? 15 : 7) - row;
    uint16_t address;
    if (tall) {
        address = static_cast<uint16_t>(((e[1] & 1) ? 0x1000 : 0) + (e[1] & 0xFE) * 16 + (row & 8) * 2 + (row & 7));
    } else {
        address = static_cast<uint16_t>(((ppu.ppuRegs[0] & kControlSpritePlane) ? 0x1000 : 0) + e[1] * 16 + (row & 7));
    }
    uint8_t low = ppuRead(address), high = ppuRead(static_cast<uint16_t>(address + 8));
    if (e[2] & 0x40) {  // mirrored: bit 0 first
        low = kReversed.bytes[low];
        high = kReversed.bytes[high];
    }
    const uint8_t top = static_cast<uint8_t>(0x10 | ((e[2] & 3) << 2) | ((e[2] & 0x20) ? kBehind : 0) |
                                             ((i == 0 && held.slot0IsSprite0) ? kSprite0 : 0));
    for (int32_t c = 0; c < 8; ++c) {
        const int32_t x = e[3] + c;
        if (x > 255) break;
        const int bit = 7 - c;
        const uint8_t colour = static_cast<uint8_t>(((low >> bit) & 1) | (((high >> bit) & 1) << 1));
        if (colour && !held.spriteLine[x]) held.spriteLine[x] = static_cast<uint8_t>(top | colour);
    }
}

// ---- pixels ----

struct ColourTables {
    uint32_t pixel32[512];  // 0xRRGGBB
    uint16_t pixel16[512];
    uint8_t pixel8[512];
};
const ColourTables& colours();

// The pixel of each palette index (0-31) as the palette and the mask stand,
// at the depth; worked out again only when one of them has changed since
// (the CPU may look at $2002 every few dots, a run each time).
template <typename Pixel>
const Pixel* runColours(const Pixel* table) {
    static Pixel colour[32];
    static uint8_t palette[32];
    static uint8_t mask = 0;
    static const Pixel* from = nullptr;
    const uint8_t* now = ppu.ppuMemory + 0x3F00;
    const uint8_t bits = ppu.ppuRegs[1] & (kMaskGreyscale | 0xE0);
    if (from == table && mask == bits && std::memcmp(palette, now, 32) == 0) return colour;
    from = table;
    mask = bits;
    std::memcpy(palette, now, 32);
    const uint8_t grey = (bits & kMaskGreyscale) ? 0x30 : 0x3F;
    const int32_t emphasis = (bits & 0xE0) << 1;
    for (int32_t i = 0; i < 32; ++i) colour[i] = table[(palette[i] & grey) | emphasis];
    return colour;
}

// Pixels [from, to) of a rendered line as the mask stands.
template <typename Pixel>
void drawPixelsAs(ConsolePpuState& s, int32_t line, int32_t from, int32_t to, int64_t lineDot, const Pixel* table) {
    const uint8_t mask = ppu.ppuRegs[1];
    const Pixel* colour = runColours(table);
    const uint8_t* bg = held.background + s.x;
    Pixel* out = reinterpret_cast<Pixel*>(picture[line]);
    const bool showBg = mask & kMaskBackground, showSprites = (mask & kMaskSprites) && held.spritesOnLine;
    // The left columns a mask hides, and where the background shows.
    const int32_t bgFrom = !showBg ? 256 : (mask & kMaskBackgroundLeft) ? 0 : 8;
    const int32_t spFrom = !showSprites ? 256 : (mask & kMaskSpritesLeft) ? 0 : 8;
    {
        int32_t x = from;
        for (; x < to && x < bgFrom; ++x) out[x] = colour[0];
        for (; x < to; ++x) out[x] = colour[bg[x]];
    }
    // The sprites over it, eight pixels at a time where none is.
    // "PPU OAM": sprite 0 hits where both layers are on and opaque, never at
    // x 255 nor in a clipped left column, once a frame.
    for (int32_t x = spFrom > from ? spFrom : from; x < to; ++x) {
        if ((x & 7) == 0 && x + 8 <= to) {
            uint64_t eight;
            std::memcpy(&eight, held.spriteLine + x, 8);
            if (!eight) {
                x += 7;
                continue;
            }
        }
        const uint8_t sp = held.spriteLine[x];
        if (!sp) continue;
        const uint8_t b = x >= bgFrom ? bg[x] : 0;
        if ((sp & kSprite0) && b && x != 255 && !(ppu.ppuRegs[2] & kStatusSprite0)) {
            ppu.ppuRegs[2] |= kStatusSprite0;
            s.sprite0Dot = lineDot + x + 1;
        }
        if (!b || !(sp & kBehind)) out[x] = colour[sp & 0x1F];
    }
}

// ---- colours ----

// "NTSC video": the PPU's signal levels, normalised from black (0) to white
// (1), of the low and high halves of each row's wave ($xD and $x0 give them
// alone), the twelve phases of the colours $x1-$xC, and the attenuation the
// emphasis bits apply while their phase's wave is high (red: $xC's, green:
// $x4's, blue: $x8's). The 512 colours are decoded from these as a
// television's YUV decoder would see one wave, with no filter and no gamma.
constexpr double kLow[4] = {-0.117, 0.000, 0.308, 0.715};
constexpr double kHigh[4] = {0.397, 0.681, 1.000, 1.000};
constexpr double kAttenuation = 0.746;

bool waveHigh(int32_t hue, int32_t k) { return (k + hue - 1 + 12) % 12 < 6; }

struct Rgb {
    uint8_t r, g, b;
};
Rgb decodeColour(uint8_t n, uint8_t e) {
    const int32_t row = (n >> 4) & 3, hue = n & 15;
    const double pi = 3.14159265358979323846;
    double y = 0, u = 0, v = 0;
    for (int32_t k = 0; k < 12; ++k) {
        double level;
        if (hue == 0) {
            level = kHigh[row];
        } else if (hue == 13) {
            level = kLow[row];
        } else if (hue > 13) {
            level = 0;
        } else {
            level = waveHigh(hue, k) ? kHigh[row] : kLow[row];
        }
        const bool attenuate =
            hue < 14 && (((e & 1) && waveHigh(12, k)) || ((e & 2) && waveHigh(4, k)) || ((e & 4) && waveHigh(8, k)));
        if (attenuate) level *= kAttenuation;
        // Sample k's angle on the colour wheel: the burst (phase 8) at -U.
        const double angle = (45.0 - 30.0 * k) * pi / 180.0;
        y += level / 12;
        u += level * std::cos(angle) / 6;
        v += level * std::sin(angle) / 6;
    }
    const auto channel = [](double c) {
        const double scaled = std::lround(c * 255.0);
        return static_cast<uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
    };
    return {channel(y + 1.140 * v), channel(y - 0.395 * u - 0.581 * v), channel(y + 2.032 * u)};
}

const ColourTables& colours() {
    static const ColourTables tables = [] {
        ColourTables t{};
        for (int32_t i = 0; i < 512; ++i) {
            const Rgb c = decodeColour(static_cast<uint8_t>(i & 0x3F), static_cast<uint8_t>(i >> 6));
            t.pixel32[i] = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
            t.pixel16[i] = static_cast<uint16_t>((c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3);
            // An 8-bit surface has one palette of 256 entries: its pixels
            // are the 64 plain colours, emphasis is lost there.
            t.pixel8[i] = static_cast<uint8_t>(i & 0x3F);
        }
        return t;
    }();
    return tables;
}

// The depth's table and bytes a pixel; at a depth no routine serves, none.
int32_t pictureBytes() { return bytesPerPixel(frameTarget.depth); }

void drawPixels(ConsolePpuState& s, int32_t line, int32_t from, int32_t to, int64_t lineDot) {
    const ColourTables& t = colours();
    switch (pictureBytes()) {
        case 1: drawPixelsAs(s, line, from, to, lineDot, t.pixel8); break;
        case 2: drawPixelsAs(s, line, from, to, lineDot, t.pixel16); break;
        case 4: drawPixelsAs(s, line, from, to, lineDot, t.pixel32); break;
        default: drawPixelsAs(s, line, from, to, lineDot, t.pixel8); break;  // for the flags alone
    }
}

template <typename Pixel>
void fillPixels(int32_t line, int32_t from, int32_t to, uint16_t index, const Pixel* table) {
    Pixel* out = reinterpret_cast<Pixel*>(picture[line]);
    for (int32_t x = from; x < to; ++x) out[x] = table[index];
}

}  // namespace

void consolePictureIncrementX(ConsolePpuState& s) {
    if ((s.v & 0x001F) == 31) {
        s.v = static_cast<uint16_t>((s.v & ~0x001F) ^ 0x0400);
    } else {
        ++s.v;
    }
}

void consolePictureIncrementY(ConsolePpuState& s) {
    if ((s.v & 0x7000) != 0x7000) {
        s.v = static_cast<uint16_t>(s.v + 0x1000);
        return;
    }
    s.v &= static_cast<uint16_t>(~0x7000);
    uint16_t y = (s.v & 0x03E0) >> 5;
    if (y == 29) {
        y = 0;
        s.v ^= 0x0800;
    } else if (y == 31) {
        y = 0;  // out of the table's rows: wraps without switching tables
    } else {
        ++y;
    }
    s.v = static_cast<uint16_t>((s.v & ~0x03E0) | (y << 5));
}

void consolePictureRender(ConsolePpuState& s, int32_t line, int32_t from, int32_t to, int64_t lineDot) {
    const auto has = [from, to](int32_t dot) { return from <= dot && dot < to; };
    const bool visible = line < 240;
    // Dots 1-256: the line's tiles 2-33, its pixels; then Y steps at 256.
    // The pixels come after the fetches: each shows a tile fetched at least
    // eight dots before it.
    if (from < 257 && to > 1) {
        const int32_t a = from > 1 ? from : 1, b = to < 257 ? to : 257;
        fetchDots(s, a, b, 1, 2);
        if (visible) drawPixels(s, line, a - 1, b - 1, lineDot);
    }
    if (visible && has(65)) evaluate(line);
    if (held.overflowAt >= 0 && has(held.overflowAt)) {
        ppu.ppuRegs[2] |= kStatusOverflow;
        s.overflowDot = lineDot + held.overflowAt;
        held.overflowAt = -1;
    }
    if (has(256)) consolePictureIncrementY(s);
    if (has(257)) {
        s.v = static_cast<uint16_t>((s.v & ~0x041F) | (s.t & 0x041F));
        held.overflowAt = -1;
        // The pre-render line evaluates nothing (its slots were emptied at
        // its dot 0): line 0 has no sprites.
        std::memset(held.spriteLine, 0, sizeof held.spriteLine);
        held.spritesOnLine = held.slotCount > 0;
    }
    if (from <= slotFetchDot(held.slotCount - 1) && to > slotFetchDot(0))
        for (int32_t i = 0; i < held.slotCount; ++i)
            if (has(slotFetchDot(i))) fetchSlot(line, i);
    if (line == kConsolePreRender && from <= 304 && to > 280)
        s.v = static_cast<uint16_t>((s.v & ~0x7BE0) | (s.t & 0x7BE0));
    // Dots 321-336: the next line's first two tiles.
    if (from < 337 && to > 321) {
        const int32_t a = from > 321 ? from : 321, b = to < 337 ? to : 337;
        fetchDots(s, a, b, 321, 0);
    }
}

void consolePictureBlank(const ConsolePpuState& s, int32_t line, int32_t from, int32_t to) {
    const int32_t a = from > 1 ? from : 1, b = to < 257 ? to : 257;
    if (a >= b) return;
    const uint8_t mask = ppu.ppuRegs[1];
    const uint8_t grey = (mask & kMaskGreyscale) ? 0x30 : 0x3F;
    const uint16_t emphasis = static_cast<uint16_t>((mask & 0xE0) << 1);
    // "PPU palettes": while v points into the palette, its entry shows.
    const uint16_t address = s.v & 0x3FFF;
    uint16_t entry = 0;
    if (address >= 0x3F00) {
        entry = address & 0x1F;
        if ((entry & 0x13) == 0x10) entry &= 0x0F;
    }
    const uint16_t index = static_cast<uint16_t>((ppu.ppuMemory[0x3F00 + entry] & grey) | emphasis);
    const ColourTables& t = colours();
    switch (pictureBytes()) {
        case 2: fillPixels(line, a - 1, b - 1, index, t.pixel16); break;
        case 4: fillPixels(line, a - 1, b - 1, index, t.pixel32); break;
        default: fillPixels(line, a - 1, b - 1, index, t.pixel8); break;
    }
}

void consolePictureFrameStart() {
    held.slotCount = 0;
    held.spritesOnLine = false;
    held.overflowAt = -1;
}

void consolePicturePresent() {
    const bool locked = frameLock(0) != nullptr;
    const int32_t bytes = pictureBytes();
    if (locked && frameTargetFits()) {
        for (int32_t y = 0; y < 240; ++y)
            std::memcpy(frameTarget.pixels + std::ptrdiff_t(y) * frameTarget.pitch, picture[y], size_t(256 * bytes));
        if (bytes == 1) {
            // The 8-bit palette the surface is read through takes the console's colours.
            const ColourTables& t = colours();
            for (int32_t n = 0; n < 64; ++n)
                hardwarePalette[n] = {static_cast<uint8_t>(t.pixel32[n] >> 16), static_cast<uint8_t>(t.pixel32[n] >> 8),
                                      static_cast<uint8_t>(t.pixel32[n]), PC_NOCOLLAPSE};
        }
    }
    if (locked) frameUnlock();
    framePresent();
}

uint32_t consoleColourRgb(uint8_t n, uint8_t e) { return colours().pixel32[((e & 7) << 6) | (n & 0x3F)]; }

void consolePictureSave() { saved = held; }

void consolePictureRestore() { held = saved; }

size_t consolePictureStateBytes() { return sizeof held + sizeof picture; }

void consolePictureSaveTo(std::vector<uint8_t>* out) {
    out->resize(consolePictureStateBytes());
    std::memcpy(out->data(), &held, sizeof held);
    std::memcpy(out->data() + sizeof held, picture, sizeof picture);
}

bool consolePictureLoadFrom(const std::vector<uint8_t>& in) {
    if (in.size() != consolePictureStateBytes()) return false;
    std::memcpy(&held, in.data(), sizeof held);
    std::memcpy(picture, in.data() + sizeof held, sizeof picture);
    return true;
}
