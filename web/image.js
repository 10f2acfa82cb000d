// What keeps an image off the one board the machine has (mapper 0, 16 or
// 32 KiB of program ROM, 8 KiB of character ROM), as the end of a sentence
// that begins with the file's name; '' when nothing does. Both pages check
// an image with it before the machine sees it.
'use strict';

function vopImageFault(bytes) {
  const magic = bytes.length >= 16 && bytes[0] === 0x4E && bytes[1] === 0x45 && bytes[2] === 0x53 && bytes[3] === 0x1A;
  if (!magic) return bytes.length === 0 ? 'is empty' : 'is not an iNES cartridge image';
  const h = bytes;
  // Old tools wrote their name over bytes 7-15: the mapper's high half
  // counts only where that space is clear (or the header is NES 2.0).
  const clean = (h[7] & 0x0C) === 0x08 || (h[12] | h[13] | h[14] | h[15]) === 0;
  const mapper = (h[6] >> 4) | (clean ? h[7] & 0xF0 : 0);
  const prg = h[4] * 16, chr = h[5] * 8;
  const faults = [];
  if (mapper !== 0) faults.push(`mapper ${mapper}`);
  if (prg === 0 || prg > 32) faults.push(`${prg} KiB of program ROM`);
  if (chr !== 8) faults.push(chr === 0 ? 'character RAM' : `${chr} KiB of character memory`);
  if (h[6] & 0x04) faults.push('a trainer');
  if (faults.length) {
    return `declares ${faults.join(', ')}; VopNES runs the simplest board only ` +
        '(mapper 0, 16 or 32 KiB of program ROM, 8 KiB of character ROM)';
  }
  const declared = 16 + (prg + chr) * 1024;
  if (bytes.length < declared) return `is ${bytes.length} bytes, shorter than the ${declared} its header declares`;
  return '';
}
