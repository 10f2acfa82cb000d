// The picture of a frame, composed once after the visible run: sprites behind
// the background, the background rows no split has drawn yet, the sprites in
// front. The backdrop under it all was filled at the end of the previous frame.
#include "ppu/ppu.h"
#include "video/video.h"

namespace {

void spritePass(uint8_t pass) {
    const uint8_t control = ppu.ppuRegs[0];
    const DrawSpriteRoutine drawSprite = renderRoutines.drawSprite;
    const uint16_t plane = (control & kControlSpritePlane) ? 0x1000 : 0x0000;
    for (int i = 0; i < 64; ++i) {
        const uint8_t* entry = ppu.oam + i * 4;
        if (control & kControlTallSprites)
            drawSpritePair(entry[0], entry[3], entry[1], entry[2], pass);
        else
            drawSprite(entry[0], entry[3], entry[1], entry[2], plane, pass);
    }
}

}  // namespace

bool ppuFrameDrawable() { return renderRoutines.drawTile && renderRoutines.drawSprite && frameTargetFits(); }

void renderFrame() {
    ppu.ppuRegs[2] |= kStatusVblank;
    // A failed lock (or no display) leaves nothing to draw into: the frame
    // is lost, but the registers go on as if it had been drawn.
    const bool locked = frameLock(0) != nullptr;
    const bool drawable = locked && ppuFrameDrawable();
    if (ppu.patternDirty) rebuildPatternCache();
    const bool sprites = drawable && (ppu.ppuRegs[1] & kMaskSprites);
    if (sprites) spritePass(passBehind);
    if (drawable) renderBackgroundLines(ppu.splitStart, 240);
    ppu.scrollToggle = 0;
    if (sprites) spritePass(passFront);
    if (locked) frameUnlock();
    framePresent();
    ppu.ppuRegs[2] &= static_cast<uint8_t>(~kStatusSprite0);
}

void endFrame() {
    ppu.ppuRegs[2] &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0));
    // The fill runs inside the lock call; the lock itself is only taken to be given back.
    if (frameLock(1)) frameUnlock();
}
