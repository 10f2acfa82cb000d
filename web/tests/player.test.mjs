// The player page in headless Chromium: its pictures against vopframes of
// the same images (held buttons through real key events), and the messages
// of images it cannot run.
//   VOPFRAMES=build/vopframes VOP_CARTRIDGES=build/cartridges node --test web/tests/
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, openPage} from './browser.mjs';
import {serve} from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(here, '../../build-web/site');
const vopframes = path.resolve(process.env.VOPFRAMES ?? 'build/vopframes');
const cartridges = path.resolve(process.env.VOP_CARTRIDGES ?? 'build/cartridges');

// The key the page reads for each button vopframes --press names.
const kKeys = {
  a: 'KeyS', b: 'KeyA', select: 'ShiftLeft', start: 'Enter', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft',
  right: 'ArrowRight',
};

// The buttons held in each frame 1..frames for --press specs "FIRST-LAST:KEYS".
function heldPerFrame(presses, frames) {
  const held = Array.from({length: frames + 1}, () => new Set());
  for (const press of presses) {
    const [range, keys] = press.split(':');
    const [first, last = first] = range.split('-').map(Number);
    for (let f = first; f <= Math.min(last, frames); ++f) for (const k of keys.split(',')) held[f].add(k);
  }
  return held;
}

// vopframes' "frame N crc32 XXXXXXXX" line, from its standard error.
function expectedCrc(image, frames, presses) {
  const args = [image, '--frames', String(frames), '--hash', '--no-png'];
  for (const press of presses) args.push('--press', press);
  const result = spawnSyncChecked(vopframes, args);
  const match = /frame (\d+) crc32 ([0-9a-f]{8})/.exec(result);
  assert.ok(match, `no hash in vopframes' output: ${result}`);
  assert.equal(Number(match[1]), frames);
  return match[2];
}

function spawnSyncChecked(program, args) {
  const run = spawnSync(program, args, {encoding: 'utf8'});
  assert.equal(run.status, 0, `${program} ${args.join(' ')}: ${run.stderr}`);
  return run.stderr;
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

describe('player page pictures match vopframes', () => {
  // Images, frame counts and held buttons (vopframes' --press ranges).
  const cases = [
    {image: 'vopdemo.nes', frames: 60, presses: []},
    // The figure walks right, then the colour theme moves on (A) and back (B).
    {image: 'vopdemo.nes', frames: 150, presses: ['31-70:right', '80-83:a', '100-103:a', '120-123:b']},
    // Start pauses the game while the figure walks up and left.
    {image: 'vopdemo.nes', frames: 120, presses: ['10-60:up,left', '70-72:start']},
    {image: 'bench_busy.nes', frames: 30, presses: []},
    {image: 'ppu_split.nes', frames: 3, presses: []},
    {image: 'ppu_sprites.nes', frames: 4, presses: []},
  ];
  for (const {image, frames, presses} of cases) {
    test(`${image}, ${frames} frames${presses.length ? `, ${presses.join(' ')}` : ''}`, async () => {
      const expected = expectedCrc(path.join(cartridges, image), frames, presses);
      const page = await openPage(browser, `${base}play.html?rom=carts/${image}`);
      try {
        assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'running');
        const held = heldPerFrame(presses, frames);
        let down = new Set();
        let frame = 1;
        while (frame <= frames) {
          // A run of frames that hold the same buttons, after real key events.
          const now = held[frame];
          for (const k of down) if (!now.has(k)) await page.keyboard.up(kKeys[k]);
          for (const k of now) if (!down.has(k)) await page.keyboard.down(kKeys[k]);
          down = now;
          let run = 0;
          while (frame + run <= frames && sameSet(held[frame + run], now)) ++run;
          assert.equal(await page.evaluate((n) => vopTest.frames(n), run), frame + run - 1);
          frame += run;
        }
        assert.equal(await page.evaluate(() => vopTest.crc32()), expected);
      } finally {
        await page.close();
      }
    });
  }
});

function sameSet(a, b) {
  return a.size === b.size && [...a].every((k) => b.has(k));
}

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
    {rom: 'scratch/mapper1.nes', says: /declares mapper 1; VopNES runs the simplest board only/},
    {rom: 'scratch/chr-ram.nes', says: /declares character RAM/},
    {rom: 'scratch/short.nes', says: /is 1016 bytes, shorter than the 40976 its header declares/},
    {rom: null, says: /No game given/},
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
