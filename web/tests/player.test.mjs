// The player page in headless Chromium: its pictures against vopframes of
// the same images (buttons held through real key events and on a gamepad),
// the messages of images it cannot run, its scales, its own loop.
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

// vopframes' "frame N crc32 XXXXXXXX" line, from its standard error.
function expectedCrc(image, frames, presses) {
  const args = [image, '--frames', String(frames), '--hash', '--no-png'];
  for (const press of presses) args.push('--press', press);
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
  ];
  for (const {image, frames, presses, via} of cases) {
    const name = `${image}, ${frames} frames${presses.length ? `, ${presses.join(' ')}` : ''}` +
        (via.mapping === undefined ? '' : via.mapping ? ` on a ${via.mapping} gamepad` : ' on a gamepad');
    test(name, async () => {
      const expected = expectedCrc(path.join(cartridges, image), frames, presses);
      const page = await openPage(browser, `${base}play.html?rom=carts/${image}`, via.beforeLoad);
      try {
        assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'running');
        const held = heldPerFrame(presses, frames);
        let down = new Set();
        let frame = 1;
        while (frame <= frames) {
          // A run of frames that hold the same buttons.
          const now = held[frame];
          await via.hold(page, now, down);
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
    {rom: 'carts/vopdemo.nes&timeout=soon', says: /The timeout "soon" is not a number of seconds above 0, up to 3600/},
    {rom: 'carts/vopdemo.nes&timeout=0', says: /The timeout "0" is not a number of seconds/},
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
