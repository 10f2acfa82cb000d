// What both pages do alike with images: the check of a cartridge image
// before the machine sees it, and the hash their tests take of a picture.
'use strict';

// Whether the bytes begin with a whole iNES header's magic ("NES" and 0x1A).
function vopHasInesHeader(bytes) {
  return bytes.length >= 16 && bytes[0] === 0x4E && bytes[1] === 0x45 && bytes[2] === 0x53 && bytes[3] === 0x1A;
}

// What keeps an image off the one board the machine has (mapper 0, 16 or
// 32 KiB of program ROM, 8 KiB of character ROM; on the console's machine,
// characterRam, 8 KiB of character RAM where the header declares none), as
// the end of a sentence that begins with the file's name; '' when nothing does.
function vopImageFault(bytes, characterRam = false) {
  if (!vopHasInesHeader(bytes)) return bytes.length === 0 ? 'is empty' : 'is not an iNES cartridge image';
  const h = bytes;
  // Old tools wrote their name over bytes 7-15: the mapper's high half
  // counts only where that space is clear (or the header is NES 2.0).
  const clean = (h[7] & 0x0C) === 0x08 || (h[12] | h[13] | h[14] | h[15]) === 0;
  const mapper = (h[6] >> 4) | (clean ? h[7] & 0xF0 : 0);
  const prg = h[4] * 16, chr = h[5] * 8;
  const faults = [];
  if (mapper !== 0) faults.push(`mapper ${mapper}`);
  if (prg === 0 || prg > 32) faults.push(`${prg} KiB of program ROM`);
  if (chr !== 8 && !(chr === 0 && characterRam)) faults.push(chr === 0 ? 'character RAM' : `${chr} KiB of character memory`);
  if (h[6] & 0x04) faults.push('a trainer');
  if (faults.length) {
    return `declares ${faults.join(', ')}; VopNES runs the simplest board only ` +
        `(mapper 0, 16 or 32 KiB of program ROM, 8 KiB of character ROM${characterRam ? ' or RAM' : ''})`;
  }
  const declared = 16 + (prg + chr) * 1024;
  if (bytes.length < declared) return `is ${bytes.length} bytes, shorter than the ${declared} its header declares`;
  return '';
}

const vopCrcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 (zlib's) of a picture's RGB bytes, from its RGBA ones rows from
// the top: the picture as vopframes --hash sees it, in 8 hexadecimal digits.
function vopPictureCrc32(rgba) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < rgba.length; i += 4)
    for (let k = 0; k < 3; ++k) c = vopCrcTable[(c ^ rgba[i + k]) & 0xFF] ^ (c >>> 8);
  return ((c ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, '0');
}
