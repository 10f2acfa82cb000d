// What both pages do alike with images: the check of a cartridge image
// before the machine sees it (the module's), and the hash their tests take
// of a picture.
'use strict';

// The header is the module's to read (web/image_check.cpp, the machine's
// reading): only its first 16 bytes and the size go in.

// Whether the bytes begin with a whole iNES header ("NES" and 0x1A).
function vopHasInesHeader(module, bytes) {
  return module.ccall('imageIsInes', 'number', ['array', 'number'], [bytes.subarray(0, 16), bytes.length]) === 1;
}

// What keeps an image off the one board the machine has (on the console's
// machine, characterRam, 8 KiB of character RAM where the header declares
// none), as the end of a sentence that begins with the file's name; '' when
// nothing does. The frame tool says the same words.
function vopImageFault(module, bytes, characterRam = false) {
  return module.ccall('imageFault', 'string', ['array', 'number', 'number'],
      [bytes.subarray(0, 16), bytes.length, characterRam ? 1 : 0]);
}

const vopCrcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 (zlib's) of bytes, in 8 hexadecimal digits.
function vopCrc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = vopCrcTable[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return ((c ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, '0');
}

// The CRC-32 (zlib's) of a picture's RGB bytes, from its RGBA ones rows from
// the top: the picture as vopframes --hash sees it, in 8 hexadecimal digits.
function vopPictureCrc32(rgba) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < rgba.length; i += 4)
    for (let k = 0; k < 3; ++k) c = vopCrcTable[(c ^ rgba[i + k]) & 0xFF] ^ (c >>> 8);
  return ((c ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, '0');
}
