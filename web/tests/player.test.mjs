// The player page in headless Chromium: its pictures against vopframes of
// the same images (buttons held through real key events and on a gamepad)
// on both machines, the messages of images it cannot run, its scales, its
// own loop.
//   VOPFRAMES=build/vopframes VOP_CARTRIDGES=build/cartridges node --test web/tests/
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, openPage} from './browser.mjs';
import {serve} from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(here, '../../build-web/site');
const vopframes = path.resolve(process.env.VOPFRAMES ?? 'build/vopframes');
const cartridges = path.resolve(process.env.VOP_CARTRIDGES ?? 'build/cartridges');

// The buttons held in each frame 1..frames of --press ranges "FIRST-LAST:KEYS".
function heldPerFrame(presses, frames) {
  const held = Array.from({length: frames + 1}, () => new Set());
  for (const press of presses) {
    const [range, keys] = press.split(':');
    const [first, last = first] = range.split('-').map(Number);
    for (let f = first; f <= Math.min(last, frames); ++f) for (const k of keys.split(',')) held[f].add(k);
  }
  return held;
}

// vopframes' "frame N crc32 XXXXXXXX" line, from its standard error; on
// the machine named (--machine), or the default one.
function expectedCrc(image, frames, presses, machine = undefined, more = []) {
  const args = [image, '--frames', String(frames), '--hash', '--no-png', ...more];
  for (const press of presses) args.push('--press', press);
  if (machine !== undefined) args.push('--machine', machine);
  const run = spawnSync(vopframes, args, {encoding: 'utf8'});
  assert.equal(run.status, 0, `vopframes ${args.join(' ')}: ${run.stderr}`);
  const match = /frame (\d+) crc32 ([0-9a-f]{8})/.exec(run.stderr);
  assert.ok(match, `no hash in vopframes' output: ${run.stderr}`);
  assert.equal(Number(match[1]), frames);
  return match[2];
}

let browser, server, base, scratch;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'play.html')), `no ${site}/play.html: build the web pages first`);
  assert.ok(fs.existsSync(vopframes), `no vopframes at ${vopframes}`);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-web-'));
  ({server, url: base} = await serve({'/': site, '/carts/': cartridges, '/scratch/': scratch}));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// Buttons held on the keyboard, through real key events.
const kKeys = {
  a: 'KeyS', b: 'KeyA', select: 'ShiftLeft', start: 'Enter', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft',
  right: 'ArrowRight',
};
const keyboard = {
  async hold(page, now, before) {
    for (const k of before) if (!now.has(k)) await page.keyboard.up(kKeys[k]);
    for (const k of now) if (!before.has(k)) await page.keyboard.down(kKeys[k]);
  },
};
// Buttons held on a gamepad. A browser makes up no gamepads, so the page's
// navigator.getGamepads hands out one the test sets: a pad of no known
// mapping has the program's button numbers, a standard one (as the browser
// maps it) A on the right face button, B on the bottom one, Select 8 and
// Start 9; Up and Down on the direction buttons of both, Left and Right on
// the stick.
function makeGamepad(mapping, padButtons) {
  return {
    mapping,
    beforeLoad: (page) => page.evaluateOnNewDocument((m) => {
      window.vopFakePad = {connected: true, mapping: m, buttons: [], axes: [0, 0]};
      navigator.getGamepads = () => [null, window.vopFakePad];
    }, mapping),
    async hold(page, now) {
      const buttons = Array.from({length: 17}, () => ({pressed: false, value: 0}));
      for (const [name, number] of Object.entries(padButtons)) if (now.has(name)) buttons[number] = {pressed: true, value: 1};
      // Past the dead zone (half the travel), and short of it for the other way.
      const x = now.has('right') ? 0.8 : now.has('left') ? -0.8 : 0.3;
      await page.evaluate((b, axes) => Object.assign(window.vopFakePad, {buttons: b, axes}), buttons, [x, -0.2]);
    },
  };
}
const gamepad = makeGamepad('', {a: 0, b: 1, select: 9, start: 8, up: 12, down: 13});
const standardGamepad = makeGamepad('standard', {a: 1, b: 0, select: 8, start: 9, up: 12, down: 13});

function sameSet(a, b) {
  return a.size === b.size && [...a].every((k) => b.has(k));
}

// Frames 1..frames stepped on the page, each run of frames that hold the
// same buttons pressed through `via` (keyboard, a gamepad) before it.
async function playFrames(page, frames, presses, via) {
  const held = heldPerFrame(presses, frames);
  let down = new Set();
  let frame = 1;
  while (frame <= frames) {
    const now = held[frame];
    await via.hold(page, now, down);
    down = now;
    let run = 0;
    while (frame + run <= frames && sameSet(held[frame + run], now)) ++run;
    assert.equal(await page.evaluate((n) => vopTest.frames(n), run), frame + run - 1);
    frame += run;
  }
}

// The page's address for an image it serves, on a machine (none: the default).
function playAddress(rom, machine) {
  return `${base}play.html?rom=${rom}${machine === undefined ? '' : `&machine=${machine}`}`;
}

describe('player page pictures match vopframes', () => {
  // Images, frame counts and held buttons (vopframes' --press ranges).
  const cases = [
    {image: 'vopdemo.nes', frames: 60, presses: [], via: keyboard},
    // The figure walks right, then the colour theme moves on (A) and back (B).
    {image: 'vopdemo.nes', frames: 150, presses: ['31-70:right', '80-83:a', '100-103:a', '120-123:b'], via: keyboard},
    // Start pauses the game while the figure walks up and left.
    {image: 'vopdemo.nes', frames: 120, presses: ['10-60:up,left', '70-72:start'], via: keyboard},
    {image: 'vopdemo.nes', frames: 150, presses: ['21-50:right', '40-70:down', '80-83:a', '100-103:b'], via: gamepad},
    {image: 'vopdemo.nes', frames: 100, presses: ['10-40:left,up', '60-62:start'], via: gamepad},
    // A twice and B once: the theme ends a step on, which A and B swapped would not give.
    {image: 'vopdemo.nes', frames: 150, presses: ['21-50:right', '40-70:down', '80-83:a', '100-103:a', '120-123:b'], via: standardGamepad},
    {image: 'vopdemo.nes', frames: 100, presses: ['10-40:left,up', '60-62:start'], via: standardGamepad},
    {image: 'bench_busy.nes', frames: 30, presses: [], via: keyboard},
    {image: 'ppu_split.nes', frames: 3, presses: [], via: keyboard},
    {image: 'ppu_sprites.nes', frames: 4, presses: [], via: keyboard},
    // The console's machine (&machine=nes), against vopframes --machine nes.
    {image: 'vopdemo.nes', frames: 150, presses: ['31-70:right', '80-83:a', '100-103:a', '120-123:b'], via: keyboard,
      machine: 'nes'},
    {image: 'vopdemo.nes', frames: 100, presses: ['10-40:left,up', '60-62:start'], via: standardGamepad, machine: 'nes'},
    {image: 'machine_chr_ram.nes', frames: 10, presses: [], via: keyboard, machine: 'nes'},
  ];
  for (const {image, frames, presses, via, machine} of cases) {
    const name = `${image}, ${frames} frames${presses.length ? `, ${presses.join(' ')}` : ''}` +
        (via.mapping === undefined ? '' : via.mapping ? ` on a ${via.mapping} gamepad` : ' on a gamepad') +
        (machine === undefined ? '' : ` on the ${machine} machine`);
    test(name, async () => {
      const expected = expectedCrc(path.join(cartridges, image), frames, presses, machine);
      const page = await openPage(browser, playAddress(`carts/${image}`, machine), via.beforeLoad);
      try {
        assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'running');
        await playFrames(page, frames, presses, via);
        assert.equal(await page.evaluate(() => vopTest.crc32()), expected);
      } finally {
        await page.close();
      }
    });
  }
});

// A cartridge of 16 KiB of program ROM whose header declares no character
// ROM: it waits for two vertical blanks (the console's PPU takes writes by
// then), writes a tile (a square's outline, colour 1) into character RAM at
// tile 1 through $2007, two colours (black, white), a row of tile 1 across
// the name table's line 10, and shows the background. The picture holds the
// squares only where the tile reached character RAM.
function characterRamImage() {
  const code = [
    0x78, 0xD8,                          // $C000 SEI, CLD
    0x2C, 0x02, 0x20, 0x10, 0xFB,        // $C002 BIT $2002, BPL $C002
    0x2C, 0x02, 0x20, 0x10, 0xFB,        // $C007 BIT $2002, BPL $C007
    0xA9, 0x00, 0x8D, 0x06, 0x20,        // $C00C PPUADDR $0010
    0xA9, 0x10, 0x8D, 0x06, 0x20,
    0xA2, 0x00,                          // $C016 LDX #0
    0xBD, 0x00, 0xC1, 0x8D, 0x07, 0x20,  // $C018 LDA $C100,X; STA $2007
    0xE8, 0xE0, 0x10, 0xD0, 0xF5,        // $C01E INX; CPX #16; BNE $C018
    0xA9, 0x3F, 0x8D, 0x06, 0x20,        // $C023 PPUADDR $3F00
    0xA9, 0x00, 0x8D, 0x06, 0x20,
    0xA9, 0x0F, 0x8D, 0x07, 0x20,        // $C02D black, then white
    0xA9, 0x30, 0x8D, 0x07, 0x20,
    0xA9, 0x21, 0x8D, 0x06, 0x20,        // $C037 PPUADDR $2140
    0xA9, 0x40, 0x8D, 0x06, 0x20,
    0xA9, 0x01, 0xA2, 0x20,              // $C041 LDA #1; LDX #32
    0x8D, 0x07, 0x20, 0xCA, 0xD0, 0xFA,  // $C045 STA $2007; DEX; BNE $C045
    0xA9, 0x00, 0x8D, 0x05, 0x20,        // $C04B scroll 0, 0; PPUCTRL 0
    0x8D, 0x05, 0x20, 0x8D, 0x00, 0x20,
    0xA9, 0x0A, 0x8D, 0x01, 0x20,        // $C056 PPUMASK: the background
    0x4C, 0x5B, 0xC0,                    // $C05B JMP $C05B
  ];
  const image = new Uint8Array(16 + 16384);
  image.set([0x4E, 0x45, 0x53, 0x1A, 1, 0]);
  image.set(code, 16);
  image.set([0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF], 16 + 0x0100);  // $C100: plane 0; plane 1 clear
  image.set([0x5B, 0xC0, 0x00, 0xC0, 0x5B, 0xC0], 16 + 0x3FFA);  // NMI, reset, IRQ
  return image;
}

describe("player page on the two machines", () => {
  // The picture after `frames` on the page, from the address of `machine`.
  async function pagePicture(rom, machine, frames) {
    const page = await openPage(browser, playAddress(rom, machine));
    try {
      assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'running');
      await playFrames(page, frames, [], keyboard);
      return await page.evaluate(() => ({
        crc: vopTest.crc32(),
        colours: new Set(new Uint32Array(document.getElementById('vop-screen').getContext('2d')
            .getImageData(0, 0, 256, 240).data.buffer)).size,
      }));
    } finally {
      await page.close();
    }
  }

  // The PPU's registers differ (machine_ppu.s): its palette writes land
  // elsewhere on VopNES's machine, and the pictures with them.
  test('a cartridge that tells them apart gives each its own picture, as vopframes does', async () => {
    const image = path.join(cartridges, 'machine_ppu.nes');
    const crcs = {};
    for (const machine of [undefined, 'vop', 'nes']) {
      const name = machine ?? 'default';
      crcs[name] = (await pagePicture('carts/machine_ppu.nes', machine, 10)).crc;
      assert.equal(crcs[name], expectedCrc(image, 10, [], machine), `on the ${name} machine`);
    }
    assert.notEqual(crcs.nes, crcs.vop);
    assert.equal(crcs.default, crcs.vop);
  });

  test('character RAM takes the tiles a game writes, as vopframes --machine nes', async () => {
    fs.writeFileSync(path.join(scratch, 'chr-ram-tile.nes'), characterRamImage());
    const picture = await pagePicture('scratch/chr-ram-tile.nes', 'nes', 5);
    assert.equal(picture.crc, expectedCrc(path.join(scratch, 'chr-ram-tile.nes'), 5, [], 'nes'));
    assert.equal(picture.colours, 2, 'the squares drawn in white on black');
  });
});

describe('player page scales the screen by whole numbers', () => {
  // The window, its device pixels per CSS pixel, and the screen's CSS size.
  const cases = [
    {width: 300, height: 200, ratio: 1, screen: [256, 240]},  // too small: still 1 to 1
    {width: 800, height: 600, ratio: 1, screen: [512, 480]},
    {width: 1100, height: 1000, ratio: 1, screen: [1024, 960]},
    {width: 800, height: 600, ratio: 2, screen: [640, 600]},  // 5 device pixels a pixel
  ];
  for (const {width, height, ratio, screen} of cases) {
    test(`${width} x ${height} at ${ratio} device pixels`, async () => {
      const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes`,
          (p) => p.setViewport({width, height, deviceScaleFactor: ratio}));
      try {
        const size = await page.evaluate(() => {
          const box = document.getElementById('vop-screen').getBoundingClientRect();
          return [box.width, box.height];
        });
        assert.deepEqual(size, screen);
      } finally {
        await page.close();
      }
    });
  }
});

describe('player page refuses what it cannot run, with a message', () => {
  const header = (bytes) => Uint8Array.from([0x4E, 0x45, 0x53, 0x1A, ...bytes, ...new Array(12 - bytes.length).fill(0)]);
  const image = (head, size) => {
    const out = new Uint8Array(size);
    out.set(head);
    return out;
  };
  const noise = new Uint8Array(10 * 1024 * 1024);
  for (let i = 0, x = 12345; i < noise.length; ++i) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
  const files = {
    'empty.nes': new Uint8Array(0),
    'noise.nes': noise,
    'text.nes': new TextEncoder().encode('not a cartridge\n'),
    'mapper1.nes': image(header([2, 1, 0x10]), 16 + 32768 + 8192),
    'chr-ram.nes': image(header([2, 0]), 16 + 32768),
    'unsigned.nes': image([0x4E, 0x45, 0x53, 0x1B, 2, 1], 16 + 32768 + 8192),
    'header5.nes': header([2]).subarray(0, 5),
    'mapper1-chr-ram.nes': image(header([2, 0, 0x10]), 16 + 32768),
    'chr16.nes': image(header([2, 2]), 16 + 32768 + 16384),
    'short.nes': image(header([2, 1]), 16 + 1000),
  };
  before(() => {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(scratch, name), bytes);
  });
  const cases = [
    {rom: 'scratch/missing.nes', says: /could not be loaded: 404/},
    {rom: 'scratch/empty.nes', says: /is empty/},
    {rom: 'scratch/noise.nes', says: /is not an iNES cartridge image/},
    {rom: 'scratch/text.nes', says: /is not an iNES cartridge image/},
    {rom: 'play.html', says: /is not an iNES cartridge image/},
    // In the frame tool's words (the module's reading of the header).
    {rom: 'scratch/unsigned.nes', says: /^The file "scratch\/unsigned\.nes" is not an iNES cartridge image\.$/},
    {rom: 'scratch/header5.nes', says: /^The file "scratch\/header5\.nes" has no iNES header \(5 bytes\)\.$/},
    {rom: 'scratch/mapper1.nes', says: /declares mapper 1; VopNES runs the simplest board only/},
    // Taken on the console's machine alone, which the message names.
    ...['', '&machine=vop'].map((m) => ({
      rom: `scratch/chr-ram.nes${m}`,
      says: /uses character RAM, which VopNES's machine does not have; VopNES runs the simplest board only \(mapper 0, 16 or 32 KiB of program ROM, 8 KiB of character ROM\); the console's machine takes it \(&machine=nes\)\.$/,
    })),
    // Other boards stay refused there, and no machine is offered.
    {rom: 'scratch/mapper1-chr-ram.nes&machine=nes', says: /declares mapper 1; VopNES runs the simplest board only \(.*8 KiB of character ROM or RAM\)\.$/},
    {rom: 'scratch/chr16.nes&machine=nes', says: /declares 16 KiB of character memory; .*8 KiB of character ROM or RAM\)\.$/},
    {rom: 'scratch/short.nes', says: /is 1016 bytes, shorter than the 40976 its header declares/},
    {rom: null, says: /No game given/},
    {rom: 'carts/vopdemo.nes&timeout=soon', says: /The timeout "soon" is not a number of seconds above 0, up to 3600/},
    {rom: 'carts/vopdemo.nes&timeout=0', says: /The timeout "0" is not a number of seconds/},
    // The names exactly, as vopframes --machine takes them.
    ...['c64', '', 'NES'].map((m) => ({
      rom: `carts/vopdemo.nes&machine=${m}`,
      says: new RegExp(`^The machine "${m}" is neither vop \\(VopNES's own machine, the default\\) nor nes \\(the console's machine\\)\\.$`),
    })),
  ];
  for (const {rom, says} of cases) {
    test(rom ?? 'no ?rom=', async () => {
      const page = await openPage(browser, rom === null ? `${base}play.html` : `${base}play.html?rom=${rom}`);
      try {
        const state = await page.evaluate(() => ({
          state: document.documentElement.dataset.vop,
          shown: !document.getElementById('vop-message').hidden,
          text: document.getElementById('vop-message').textContent,
        }));
        assert.equal(state.state, 'error');
        assert.ok(state.shown, 'the message is hidden');
        assert.match(state.text, says);
        await assert.rejects(page.evaluate(() => vopTest.frames(1)), /no game is running/);
      } finally {
        await page.close();
      }
    });
  }
});

// A server that takes the request and never answers, and one that sends
// the headers and a part of the image and then nothing; each request held
// open until the test ends. The page allows them a second (&timeout=1).
describe('player page gives up on a server that does not answer', () => {
  let stalling, stallingBase;
  const held = [];
  before(async () => {
    stalling = http.createServer((request, response) => {
      held.push(response);
      if (request.url === '/part.nes') {
        response.writeHead(200, {'Content-Length': 40976, 'Access-Control-Allow-Origin': '*'});
        response.write(fs.readFileSync(path.join(cartridges, 'vopdemo.nes')).subarray(0, 100));
      }
    });
    await new Promise((resolve) => stalling.listen(0, '127.0.0.1', resolve));
    stallingBase = `http://127.0.0.1:${stalling.address().port}/`;
  });
  after(() => {
    for (const response of held) response.destroy();
    stalling?.close();
  });
  for (const name of ['never.nes', 'part.nes']) {
    test(name, async () => {
      const page = await openPage(browser, `${base}play.html?rom=${stallingBase}${name}&timeout=1`);
      try {
        const state = await page.evaluate(() => ({
          state: document.documentElement.dataset.vop,
          text: document.getElementById('vop-message').textContent,
        }));
        assert.equal(state.state, 'error');
        assert.match(state.text, new RegExp(`The game ".*${name}" could not be loaded: no whole answer in 1 second\\.`));
        assert.equal(held.filter((r) => r.req.url === `/${name}`).length, 1, 'one request, and no other after it');
        await assert.rejects(page.evaluate(() => vopTest.frames(1)), /no game is running/);
      } finally {
        await page.close();
      }
    });
  }
});

describe('player page runs by itself', () => {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frameOf = (page) => page.evaluate(() => vopTest.frame);
  test('its own loop runs the game, and stops while the page is hidden', async () => {
    const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes`);
    try {
      await page.waitForFunction(() => vopTest.frame >= 10 && vopTest.firstFrameMs !== null, {timeout: 10000});
      // Another tab in front hides this one.
      const other = await browser.newPage();
      await page.waitForFunction(() => document.hidden);
      const hiddenAt = await frameOf(page);
      await pause(300);
      assert.equal(await frameOf(page), hiddenAt, 'frames ran while the page was hidden');
      await other.close();
      await page.bringToFront();
      await page.waitForFunction((at) => !document.hidden && vopTest.frame > at, {timeout: 10000}, hiddenAt);
    } finally {
      await page.close();
    }
  });
});

// The console machine's sound (sound.js): nothing before a click, as
// browsers require; after one the page's audio carries the demo's tune
// (its analyser reads a level far from silence); none while muted, from
// &mute=1 or the button; and VopNES's machine makes none and shows no button.
describe('player page sound', () => {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const soundOf = (page) => page.evaluate(() => vopTest.sound);
  const kHeard = 0.01;  // the tune's pulse is near 0.1

  async function quietFor(page, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      assert.equal((await soundOf(page)).peak, 0, 'sound while muted');
      await pause(50);
    }
  }

  test('a click starts the demo\'s tune on the console\'s machine', async () => {
    const page = await openPage(browser, playAddress('carts/vopdemo.nes', 'nes'));
    try {
      assert.deepEqual(await soundOf(page), {muted: false, running: false, peak: 0, latencyMs: null});
      assert.equal(await page.$eval('#vop-mute', (b) => b.hidden), false);
      await page.click('#vop-screen');
      await page.waitForFunction((heard) => vopTest.sound.running && vopTest.sound.peak > heard, {timeout: 10000}, kHeard);
      // The button mutes it, and again brings it back.
      await page.click('#vop-mute');
      assert.equal((await soundOf(page)).muted, true);
      await page.waitForFunction(() => vopTest.sound.peak === 0, {timeout: 5000});
      await quietFor(page, 500);
      await page.click('#vop-mute');
      await page.waitForFunction((heard) => vopTest.sound.peak > heard, {timeout: 10000}, kHeard);
      // The embedding page's commands do the same (a page not framed takes
      // its own); the button says so.
      const command = (name) => page.evaluate((c) => window.postMessage({type: 'vop', command: c}, '*'), name);
      await command('mute');
      await page.waitForFunction(() => vopTest.sound.muted && vopTest.sound.peak === 0, {timeout: 5000});
      assert.equal(await page.$eval('#vop-mute', (b) => b.getAttribute('aria-pressed')), 'true');
      await command('unmute');
      await page.waitForFunction((heard) => !vopTest.sound.muted && vopTest.sound.peak > heard, {timeout: 10000}, kHeard);
    } finally {
      await page.close();
    }
  });

  test('&mute=1 starts muted: a click starts the audio, and nothing is heard', async () => {
    const page = await openPage(browser, `${playAddress('carts/vopdemo.nes', 'nes')}&mute=1`);
    try {
      await page.click('#vop-screen');
      await page.waitForFunction(() => vopTest.sound.running, {timeout: 10000});
      assert.equal((await soundOf(page)).muted, true);
      await quietFor(page, 1000);
      assert.equal(await page.$eval('#vop-mute', (b) => b.getAttribute('aria-pressed')), 'true');
    } finally {
      await page.close();
    }
  });

  test('VopNES\'s machine has no sound and no button', async () => {
    const page = await openPage(browser, playAddress('carts/vopdemo.nes', 'vop'));
    try {
      await page.click('#vop-screen');
      assert.equal(await soundOf(page), null);
      assert.equal(await page.$eval('#vop-mute', (b) => b.hidden), true);
    } finally {
      await page.close();
    }
  });
});

// The README's recipe for a page of one's own, as written there: the files
// it lists copied alone into an empty folder, its iframe on a page beside
// the game, served on a port of their own.
describe("the README's embedding recipe", () => {
  const readme = fs.readFileSync(path.resolve(here, '../../README.md'), 'utf8');
  const recipe = /To\s+put\s+a\s+game\s+on\s+a\s+page\s+of\s+your\s+own,\s+copy\s+([\s\S]*?)\s+from\s+`build-web\/site\/`\s+into\s+a\s+folder\s+`([^`]+)\/`[\s\S]*?```html\n([\s\S]*?)```/.exec(readme);
  let own, ownServer, ownBase;
  before(async () => {
    assert.ok(recipe, 'the recipe is in the README');
    own = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-embed-'));
    fs.mkdirSync(path.join(own, recipe[2]));
    for (const [, name] of recipe[1].matchAll(/`([^`]+)`/g)) fs.copyFileSync(path.join(site, name), path.join(own, recipe[2], name));
    fs.copyFileSync(path.join(cartridges, 'vopdemo.nes'), path.join(own, 'mygame.nes'));
    fs.writeFileSync(path.join(own, 'index.html'), `<!doctype html>\n<title>My page</title>\n${recipe[3]}`);
    ({server: ownServer, url: ownBase} = await serve({'/': own}));
  });
  after(() => {
    ownServer?.close();
    if (own) fs.rmSync(own, {recursive: true, force: true});
  });

  test('plays the game in the frame', async () => {
    assert.notEqual(ownBase, base, 'another port');
    const expected = expectedCrc(path.join(cartridges, 'vopdemo.nes'), 30, []);
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    try {
      await page.goto(ownBase);
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForFunction(() => document.documentElement.dataset.vop !== 'loading', {timeout: 20000})
          .catch((error) => assert.fail(`${error.message}; errors: ${errors.join('; ')}`));
      assert.deepEqual(errors, []);
      assert.equal(await frame.evaluate(() => document.documentElement.dataset.vop), 'running');
      assert.equal(await frame.evaluate(() => vopTest.frames(30)), 30);
      assert.equal(await frame.evaluate(() => vopTest.crc32()), expected);
    } finally {
      await page.close();
    }
  });
});

// Posts a command to the player in `target` (a frame or the page itself) and
// waits for the first event of `until` (a name, or a list) from it; the
// events arrive where the page collects them (collectEvents).
const kCollect = () => {
  window.vopEvents = [];
  window.addEventListener('message', (event) => {
    if (event.data && event.data.type === 'vop' && event.data.event) window.vopEvents.push(event.data);
  });
};

async function eventCount(page) {
  return page.evaluate(() => window.vopEvents.length);
}

// The first event named in `names` after the first `from` events.
async function waitEvent(page, names, from = 0) {
  const list = Array.isArray(names) ? names : [names];
  const handle = await page.waitForFunction((l, f) => window.vopEvents.slice(f).find((e) => l.includes(e.event)),
      {timeout: 15000}, list, from);
  return handle.jsonValue();
}

// A page of its own, on another port, with the player of the README's files
// in a frame that gets no ?rom=: it is handed the game through postMessage.
describe('the player embedded in a page of another origin', () => {
  let own, ownServer, ownBase;
  before(async () => {
    own = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-api-'));
    fs.mkdirSync(path.join(own, 'vopnes'));
    for (const name of ['play.html', 'play.js', 'image.js', 'player.js', 'player.wasm']) {
      fs.copyFileSync(path.join(site, name), path.join(own, 'vopnes', name));
    }
    fs.copyFileSync(path.join(cartridges, 'vopdemo.nes'), path.join(own, 'mygame.nes'));
    fs.writeFileSync(path.join(own, 'text.nes'), 'not a cartridge\n');
    // The frame's address names another origin: the test server's.
    fs.writeFileSync(path.join(own, 'index.html'), `<!doctype html>\n<title>My page</title>
<div id="spacer" style="height: 10px"></div>
<iframe id="game" src="${base}play.html" width="512" height="480" style="border:0" title="My game"
        allow="gamepad; fullscreen"></iframe>
<div style="height: 3000px"></div>`);
    ({server: ownServer, url: ownBase} = await serve({'/': own}));
  });
  after(() => {
    ownServer?.close();
    if (own) fs.rmSync(own, {recursive: true, force: true});
  });

  async function openOwn() {
    const page = await browser.newPage();
    await page.setViewport({width: 800, height: 600});
    await page.evaluateOnNewDocument(kCollect);
    await page.goto(ownBase);
    await waitEvent(page, 'ready');
    const frame = await (await page.$('iframe')).contentFrame();
    return {page, frame};
  }
  // The game's bytes fetched by the page and posted to the frame, the buffer moved over.
  function postLoad(page, rom, machine = undefined) {
    return page.evaluate(async (r, m) => {
      const bytes = await (await fetch(r)).arrayBuffer();
      document.getElementById('game').contentWindow.postMessage({type: 'vop', command: 'load', rom: bytes, name: r, machine: m},
          '*', [bytes]);
    }, rom, machine);
  }
  const post = (page, message) => page.evaluate((m) => document.getElementById('game').contentWindow.postMessage(m, '*'), message);

  test('ready, then load of an ArrayBuffer: loaded, and the frames of vopframes', async () => {
    const {page, frame} = await openOwn();
    try {
      assert.notEqual(new URL(ownBase).port, new URL(base).port);
      assert.equal(await frame.evaluate(() => vopTest.ready), 'waiting');
      await postLoad(page, 'mygame.nes');
      const loaded = await waitEvent(page, ['loaded', 'error']);
      assert.deepEqual(loaded, {type: 'vop', event: 'loaded', name: 'mygame.nes', crc: loaded.crc, size: 40976, machine: 'vop'});
      assert.match(loaded.crc, /^[0-9a-f]{8}$/);
      assert.equal(await frame.evaluate(() => document.documentElement.dataset.vop), 'running');
      await frame.evaluate(() => vopTest.frames(60));
      assert.equal(await frame.evaluate(() => vopTest.crc32()), expectedCrc(path.join(cartridges, 'vopdemo.nes'), 60, []));
      // Another load replaces the game; it may name the machine.
      const from = await eventCount(page);
      await postLoad(page, 'mygame.nes', 'nes');
      assert.equal((await waitEvent(page, ['loaded', 'error'], from)).machine, 'nes');
      await frame.evaluate(() => vopTest.frames(60));
      assert.equal(await frame.evaluate(() => vopTest.crc32()), expectedCrc(path.join(cartridges, 'vopdemo.nes'), 60, [], 'nes'));
    } finally {
      await page.close();
    }
  });

  test('an image it cannot run: an error event with the message the page shows', async () => {
    const {page, frame} = await openOwn();
    try {
      await postLoad(page, 'text.nes');
      const error = await waitEvent(page, ['loaded', 'error']);
      assert.equal(error.event, 'error');
      assert.equal(error.message, await frame.evaluate(() => document.getElementById('vop-message').textContent));
      assert.match(error.message, /^The file "text.nes" /);
      const from = await eventCount(page);
      await post(page, {type: 'vop', command: 'jump'});
      assert.equal((await waitEvent(page, 'error', from)).message, 'There is no command "jump".');
    } finally {
      await page.close();
    }
  });

  // The page with the demo loaded in the frame and playing.
  async function openPlaying() {
    const opened = await openOwn();
    await postLoad(opened.page, 'mygame.nes');
    await waitEvent(opened.page, 'loaded');
    await opened.frame.waitForFunction(() => vopTest.frame >= 5);
    return opened;
  }
  // The frame's frame count stands still a while, and is returned.
  async function assertStill(frame, why) {
    const at = await frame.evaluate(() => vopTest.frame);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await frame.evaluate(() => vopTest.frame), at, why);
    return at;
  }

  test('pause, resume and press drive the game; reset starts it afresh', async () => {
    const {page, frame} = await openPlaying();
    try {
      let from = await eventCount(page);
      await post(page, {type: 'vop', command: 'pause'});
      assert.deepEqual(await waitEvent(page, 'paused', from), {type: 'vop', event: 'paused', reasons: ['command']});
      const at = await assertStill(frame, 'frames ran while paused');
      from = await eventCount(page);
      await post(page, {type: 'vop', command: 'resume'});
      assert.deepEqual(await waitEvent(page, 'resumed', from), {type: 'vop', event: 'resumed', reasons: []});
      await frame.waitForFunction((a) => vopTest.frame > a, {}, at);
      await post(page, {type: 'vop', command: 'reset'});
      await waitEvent(page, 'reset', from);
      // The test steps the frames: the press, taken before them (the
      // states' answer comes after it), holds for frames 1-40 as --press does.
      await frame.evaluate(() => vopTest.frames(0));
      from = await eventCount(page);
      await post(page, {type: 'vop', command: 'press', buttons: ['right', 'down'], frames: 40});
      await post(page, {type: 'vop', command: 'states'});
      await waitEvent(page, 'states', from);
      await frame.evaluate(() => vopTest.frames(60));
      assert.equal(await frame.evaluate(() => vopTest.crc32()),
          expectedCrc(path.join(cartridges, 'vopdemo.nes'), 60, ['1-40:right,down']));
      // No sound on VopNES's machine: mute is answered so.
      from = await eventCount(page);
      await post(page, {type: 'vop', command: 'mute'});
      assert.equal((await waitEvent(page, 'error', from)).command, 'mute');
    } finally {
      await page.close();
    }
  });

  test('scrolled out of view it pauses, and goes on when back', async () => {
    const {page, frame} = await openPlaying();
    try {
      let from = await eventCount(page);
      await page.evaluate(() => window.scrollTo(0, 2000));
      assert.deepEqual(await waitEvent(page, ['paused', 'resumed'], from), {type: 'vop', event: 'paused', reasons: ['out-of-view']});
      assert.deepEqual(await frame.evaluate(() => vopTest.pauses), ['out-of-view']);
      const at = await assertStill(frame, 'frames ran out of view');
      from = await eventCount(page);
      await page.evaluate(() => window.scrollTo(0, 0));
      assert.equal((await waitEvent(page, ['paused', 'resumed'], from)).event, 'resumed');
      await frame.waitForFunction((a) => vopTest.frame > a, {}, at);
    } finally {
      await page.close();
    }
  });
});

// The on-screen pad: touches at its buttons' places through the DevTools
// protocol's touch events (every finger down at once, as a person holds
// them), against vopframes --press.
describe('the on-screen pad', () => {
  // Where each button is touched: the pad's centre offset towards its
  // directions, the buttons' own centres.
  async function touchPoints(page, now) {
    return page.evaluate((held) => {
      const centre = (name) => {
        const box = document.querySelector(`#vop-pad [data-button=${name}]`).getBoundingClientRect();
        return {x: box.left + box.width / 2, y: box.top + box.height / 2, box};
      };
      const points = [];
      const directions = held.filter((b) => ['up', 'down', 'left', 'right'].includes(b));
      if (directions.length) {
        const {x, y, box} = centre('pad');
        const dx = (directions.includes('right') ? 1 : 0) - (directions.includes('left') ? 1 : 0);
        const dy = (directions.includes('down') ? 1 : 0) - (directions.includes('up') ? 1 : 0);
        points.push({x: x + dx * box.width * 0.35, y: y + dy * box.height * 0.35});
      }
      for (const b of held) if (!directions.includes(b)) points.push(centre(b));
      return points.map(({x, y}, id) => ({x: Math.round(x), y: Math.round(y), id}));
    }, [...now]);
  }
  const touch = {
    async hold(page, now, before) {
      const client = page.vopClient ??= await page.target().createCDPSession();
      if (before.size) await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      if (now.size) await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: await touchPoints(page, now)});
    },
  };
  const hasTouch = (p) => p.setViewport({width: 640, height: 600, hasTouch: true, isMobile: true});

  const cases = [
    {frames: 120, presses: ['10-60:right', '70-73:a', '90-93:b']},
    // Two fingers: a diagonal and A together; Start and Select.
    {frames: 120, presses: ['10-50:up,left', '30-33:a', '70-72:start', '90-92:select']},
  ];
  for (const {frames, presses} of cases) {
    test(`touches drive the game as --press ${presses.join(' ')}`, async () => {
      const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes`, hasTouch);
      try {
        assert.equal(await page.evaluate(() => document.getElementById('vop-pad').hidden), false);
        await playFrames(page, frames, presses, touch);
        assert.equal(await page.evaluate(() => vopTest.crc32()), expectedCrc(path.join(cartridges, 'vopdemo.nes'), frames, presses));
      } finally {
        await page.close();
      }
    });
  }

  test('hidden where there is no touch, and shown or hidden by touch=', async () => {
    for (const [query, viewport, hidden] of [['', null, true], ['', hasTouch, false], ['&touch=1', null, false], ['&touch=0', hasTouch, true]]) {
      const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes${query}`, viewport);
      try {
        assert.equal(await page.evaluate(() => document.getElementById('vop-pad').hidden), hidden, `${query} ${viewport ? 'touch' : ''}`);
      } finally {
        await page.close();
      }
    }
  });
});

describe('the page', () => {
  test('its canvas has an accessible name and no focus ring; scale=N and autostart=0', async () => {
    const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes&scale=3&autostart=0`);
    try {
      const seen = await page.evaluate(() => {
        const canvas = document.getElementById('vop-screen');
        canvas.focus();
        const box = canvas.getBoundingClientRect();
        return {label: canvas.getAttribute('aria-label'), focused: document.activeElement === canvas,
          outline: getComputedStyle(canvas).outlineStyle, size: [box.width, box.height], pauses: vopTest.pauses,
          cover: !document.getElementById('vop-cover').hidden};
      });
      assert.deepEqual(seen, {label: 'carts/vopdemo.nes, played by VopNES', focused: true, outline: 'none', size: [768, 720],
        pauses: ['cover'], cover: true});
      await page.click('#vop-cover');
      await page.waitForFunction(() => vopTest.frame > 2 && vopTest.pauses.length === 0);
    } finally {
      await page.close();
    }
  });

  test('options it cannot take give a message', async () => {
    const cases = [['scale=0', /The scale "0" is neither fit nor a whole number from 1 to 16\./],
      ['scale=big', /The scale "big"/], ['autostart=no', /The option autostart="no" is neither 0 nor 1\./],
      ['keys=jump:KeyX', /The keys name "jump"/], ['keys=a:', /The keys for "a" are not key codes/]];
    for (const [query, says] of cases) {
      const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes&${query}`);
      try {
        assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'error', query);
        assert.match(await page.evaluate(() => document.getElementById('vop-message').textContent), says);
      } finally {
        await page.close();
      }
    }
  });

  test('keys= maps the buttons to other keys', async () => {
    const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes&keys=right:KeyD,a:KeyJ+KeyK`);
    try {
      const remapped = {...kKeys, right: 'KeyD', a: 'KeyK'};
      const via = {
        async hold(p, now, before) {
          for (const k of before) if (!now.has(k)) await p.keyboard.up(remapped[k]);
          for (const k of now) if (!before.has(k)) await p.keyboard.down(remapped[k]);
        },
      };
      const presses = ['31-70:right', '80-83:a', '100-103:b'];
      await playFrames(page, 120, presses, via);
      assert.equal(await page.evaluate(() => vopTest.crc32()), expectedCrc(path.join(cartridges, 'vopdemo.nes'), 120, presses));
    } finally {
      await page.close();
    }
  });

  test('the full-screen button enters and leaves full screen; a frame that does not allow it has none', async () => {
    const page = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes`);
    try {
      const state = () => page.evaluate(() => ({full: document.fullscreenElement !== null,
        shown: !document.getElementById('vop-full-screen').hidden}));
      assert.deepEqual(await state(), {full: false, shown: true});
      await page.click('#vop-full-screen');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.click('#vop-full-screen');
      await page.waitForFunction(() => document.fullscreenElement === null);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'vop-screen', 'the game keeps the keyboard');
    } finally {
      await page.close();
    }
    const framing = await browser.newPage();
    try {
      await framing.setContent(`<iframe src="${base}play.html?rom=carts/vopdemo.nes"></iframe>`);
      const frame = await (await framing.waitForSelector('iframe')).contentFrame();
      await frame.waitForFunction(() => document.documentElement.dataset.vop === 'running');
      assert.equal(await frame.evaluate(() => document.getElementById('vop-full-screen').hidden), true);
    } finally {
      await framing.close();
    }
  });

  test('the site is sent compressed to the browser', async () => {
    const page = await browser.newPage();
    try {
      await page.goto(`${base}play.html?rom=carts/vopdemo.nes`);
      await page.waitForFunction(() => document.documentElement.dataset.vop === 'running');
      const entries = await page.evaluate(() => performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
          .map((e) => ({name: new URL(e.name).pathname, encoded: e.encodedBodySize, decoded: e.decodedBodySize})));
      for (const name of ['/play.html', '/play.js', '/image.js', '/player.js', '/player.wasm']) {
        const entry = entries.find((e) => e.name === name);
        assert.ok(entry, name);
        assert.ok(entry.encoded < entry.decoded, `${name}: ${entry.encoded} bytes for ${entry.decoded}`);
        assert.equal(entry.decoded, fs.statSync(path.join(site, name)).size, name);
      }
    } finally {
      await page.close();
    }
  });
});

// States: saved in the browser, the page reloaded, loaded again; and the
// same file against vopframes --load-state, both ways.
describe('states in the browser', () => {
  const demo = path.join(cartridges, 'vopdemo.nes');
  async function openWithEvents(url) {
    return openPage(browser, url, (p) => p.evaluateOnNewDocument(kCollect));
  }
  // A state file's bytes posted to the page's load-state; its answer.
  function postState(page, bytes) {
    return page.evaluate((b) => new Promise((resolve) => {
      window.addEventListener('message', (e) => {
        if (['state-loaded', 'error'].includes(e.data.event)) resolve(e.data);
      });
      window.postMessage({type: 'vop', command: 'load-state', state: Uint8Array.from(b).buffer}, '*');
    }), Array.from(bytes));
  }
  async function command(page, message, until) {
    const from = await eventCount(page);
    await page.evaluate((m) => window.postMessage(m, '*'), message);
    return waitEvent(page, [until, 'error'], from);
  }

  test('a state saved, the page reloaded, the state loaded: the frames of vopframes --load-state', async () => {
    const url = `${base}play.html?rom=carts/vopdemo.nes`;
    let page = await openWithEvents(url);
    const file = path.join(scratch, 'browser.state');
    try {
      await playFrames(page, 50, ['20-45:right'], keyboard);
      const saved = await command(page, {type: 'vop', command: 'save-state', slot: 'first'}, 'state-saved');
      assert.equal(saved.event, 'state-saved', saved.message);
      assert.equal(saved.frame, 50);
      await page.reload();
      await page.waitForFunction(() => document.documentElement.dataset.vop === 'running');
      assert.deepEqual((await command(page, {type: 'vop', command: 'states'}, 'states')).slots, ['first']);
      const exported = await page.evaluate(() => new Promise((resolve) => {
        window.addEventListener('message', (e) => {
          if (e.data.event === 'state') resolve(Array.from(new Uint8Array(e.data.state)));
        });
        window.postMessage({type: 'vop', command: 'export-state', slot: 'first'}, '*');
      }));
      fs.writeFileSync(file, Uint8Array.from(exported));
      // The test steps the frames from here: the page's own loop stops.
      await page.evaluate(() => vopTest.frames(0));
      const loaded = await command(page, {type: 'vop', command: 'load-state', slot: 'first'}, 'state-loaded');
      assert.equal(loaded.event, 'state-loaded', loaded.message);
      assert.equal(loaded.savedAfter, 50);
      await playFrames(page, 40, ['5-20:down'], keyboard);
      assert.equal(await page.evaluate(() => vopTest.crc32()), expectedCrc(demo, 40, ['5-20:down'], undefined, ['--load-state', file]));
      // The same run from power-on: the state holds the whole machine.
      assert.equal(await page.evaluate(() => vopTest.crc32()), expectedCrc(demo, 90, ['20-45:right', '55-70:down']));
    } finally {
      await page.close();
    }
  });

  test('a state vopframes saved loads in the page; one of another game is refused', async () => {
    const file = path.join(scratch, 'tool.state');
    const run = spawnSync(vopframes, [demo, '--frames', '35', '--press', '10-30:left', '--save-state', file, '--no-png']);
    assert.equal(run.status, 0, String(run.stderr));
    const page = await openWithEvents(`${base}play.html?rom=carts/vopdemo.nes`);
    try {
      await page.evaluate(() => vopTest.frames(0));
      const loaded = await postState(page, fs.readFileSync(file));
      assert.equal(loaded.event, 'state-loaded', loaded.message);
      assert.equal(loaded.savedAfter, 35);
      await playFrames(page, 30, ['1-10:a'], keyboard);
      assert.equal(await page.evaluate(() => vopTest.crc32()), expectedCrc(demo, 30, ['1-10:a'], undefined, ['--load-state', file]));
    } finally {
      await page.close();
    }
    const other = await openWithEvents(`${base}play.html?rom=carts/bench_busy.nes`);
    try {
      const refused = await postState(other, fs.readFileSync(file));
      assert.equal(refused.event, 'error');
      assert.equal(refused.command, 'load-state');
      assert.equal(await other.evaluate(() => document.documentElement.dataset.vop), 'running');
      const missing = await command(other, {type: 'vop', command: 'load-state', slot: 'none'}, 'state-loaded');
      assert.equal(missing.message, 'No state is saved in slot "none" for this game.');
      // The player draws at depth 32: a state of another depth is refused, as vopframes refuses it.
      const deep = path.join(scratch, 'depth16.state');
      const run16 = spawnSync(vopframes, [path.join(cartridges, 'bench_busy.nes'), '--frames', '5', '--depth', '16',
        '--save-state', deep, '--no-png']);
      assert.equal(run16.status, 0, String(run16.stderr));
      const at16 = await postState(other, fs.readFileSync(deep));
      assert.equal(at16.message, "state file 'the state given' was saved at depth 16; the player draws at depth 32.");
    } finally {
      await other.close();
    }
  });

  test('the Save and Load buttons keep a state, and states=0 hides them', async () => {
    const page = await openWithEvents(`${base}play.html?rom=carts/vopdemo.nes`);
    try {
      await page.evaluate(() => vopTest.frames(20));
      let from = await eventCount(page);
      await page.click('#vop-save');
      assert.equal((await waitEvent(page, ['state-saved', 'error'], from)).event, 'state-saved');
      const crc = await page.evaluate(() => vopTest.crc32());
      await page.evaluate(() => vopTest.frames(30));
      assert.notEqual(await page.evaluate(() => vopTest.crc32()), crc);
      from = await eventCount(page);
      await page.click('#vop-load');
      assert.equal((await waitEvent(page, ['state-loaded', 'error'], from)).event, 'state-loaded');
      assert.equal(await page.evaluate(() => vopTest.crc32()), crc);
    } finally {
      await page.close();
    }
    const hidden = await openPage(browser, `${base}play.html?rom=carts/vopdemo.nes&states=0`);
    try {
      // Save, Load, Full screen, and the mute button (none on VopNES's machine).
      assert.deepEqual(await hidden.evaluate(() => [...document.querySelectorAll('#vop-bar button')].map((b) => b.hidden)),
          [true, true, false, true]);
    } finally {
      await hidden.close();
    }
  });
});
