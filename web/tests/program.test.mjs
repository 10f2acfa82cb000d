// The program page in headless Chromium: the program used as a person would
// (the menus, the ROM Finder, a game, its keys, Esc, full screen), its
// folder kept across a reload, the files the page refuses, and its logo
// against the desktop program's window.
//   VOPNES=build/vopnes VOP_CARTRIDGES=build/cartridges node --test web/tests/
// (the comparison with the desktop's window needs xvfb-run, xdotool and
// ImageMagick, as the real-window test does).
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
const cartridges = path.resolve(process.env.VOP_CARTRIDGES ?? 'build/cartridges');
const vopnes = path.resolve(process.env.VOPNES ?? 'build/vopnes');

// Points in the window's content (the menu bar from y 0), as the desktop's
// real-window test clicks them: the menu bar is 19 lines, the client area
// below it; each popup's first item is the row 22..39 under its title.
const kTitleY = 9, kFirstItemY = 30, kClientY = 19;
const kFileX = 15, kRomFinderX = 40;
const kOptionsX = 97, kVideoX = 108;
const kMenuOpen = [0, 0, 128], kMenuFace = [192, 192, 192];
const kFrameLight = [200, 200, 200], kPanelGrey = [180, 180, 180], kWhite = [255, 255, 255];
const kHighlight = [0, 0, 255];
// The ROM Finder is 136 wide at the client's (0, 0); its rows are 20 high from 24.
const kFinderWidth = 136, kRowY = (row) => kClientY + 24 + 20 * row + 8;
// The settings record's video mode (bytes 16..19): 2 is Windowed x1.
const kVideoModeAt = 16, kWindowedX1 = 2;
const kContentWidth = 504, kContentHeight = 385;
// The menu bar's titles lie within x 13..156, y 4..16 (the text's lines);
// the layout without HarfBuzz moves glyphs inside that box only (in
// Chromium 143 here: 728 pixels, from "Cpu" on a pixel to the left), and
// changes no more than the bound.
const kTitles = {left: 10, top: 2, right: 180, bottom: 17}, kMaxTitleDifference = 1000;

let browser, server, base, scratch;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no ${site}/index.html: build the web pages first`);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vop-program-'));
  ({server, url: base} = await serve({'/': site}));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) fs.rmSync(scratch, {recursive: true, force: true});
});

// A page of its own browser context (so an IndexedDB of its own), the
// program running, the page's pacing taken over by the test.
async function openProgram(context = null, beforeLoad = null, takeOver = true) {
  context ??= await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({width: 1100, height: 800});
  if (beforeLoad) await beforeLoad(page);
  await openUrl(page, takeOver);
  return page;
}

async function openUrl(page, takeOver = true) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${base}index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.vop !== 'loading', {timeout: 20000});
  assert.equal(await page.evaluate(() => document.documentElement.dataset.vop), 'running', errors.join('; '));
  if (takeOver) await step(page, 4);
  assert.deepEqual(errors, []);
}

// n passes of the main loop; each takes at most one message.
const step = (page, n = 24) => page.evaluate((k) => vopTest.frames(k), n);
const pixel = (page, x, y) => page.evaluate((a, b) => vopTest.pixel(a, b), x, y);
const crc = (page) => page.evaluate(() => vopTest.crc32());
const canvasSize = (page) => page.$eval('#canvas', (c) => [c.width, c.height]);

async function canvasPoint(page, x, y) {
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return {left: r.left, top: r.top, scale: r.width / c.width};
  });
  return [box.left + (x + 0.5) * box.scale, box.top + (y + 0.5) * box.scale];
}

async function click(page, x, y, clickCount = 1) {
  const [px, py] = await canvasPoint(page, x, y);
  await page.mouse.move(px, py);
  await step(page, 4);
  // A double-click is a press and release, then a second with the count 2.
  for (let n = 1; n <= clickCount; ++n) {
    await page.mouse.down({clickCount: n});
    await page.mouse.up({clickCount: n});
  }
  await step(page);
}

async function key(page, code) {
  await page.keyboard.press(code);
  await step(page);
}

// Options > Video > Windowed x1; the panel opens at the client's (0, 0).
async function chooseWindowedX1(page) {
  await click(page, kOptionsX, kTitleY);
  await click(page, kVideoX, kFirstItemY);
  await click(page, 7, kClientY + 66);
}

async function openRomFinder(page) {
  await click(page, kFileX, kTitleY);
  assert.deepEqual(await pixel(page, kFileX, 1), kMenuOpen, 'File opened its menu');
  await click(page, kRomFinderX, kFirstItemY);
  assert.deepEqual(await pixel(page, 50, kClientY + 1), kFrameLight, "the ROM Finder's frame");
  assert.deepEqual(await pixel(page, 80, kClientY + 10), kPanelGrey, 'its title bar');
  assert.deepEqual(await pixel(page, 60, kClientY + 300), kWhite, 'its list');
}

// Pixels of a ROM Finder row's middle line that are the colour, or (with
// none given) dark, as its text is: the names are not read back, a row
// holds one when its text is there.
function rowPixels(page, row, colour = null) {
  return page.evaluate((y, want) => {
    let count = 0;
    for (let x = 8; x < 118; ++x) {
      const [r, g, b] = vopTest.pixel(x, y);
      if (want ? r === want[0] && g === want[1] && b === want[2] : r + g + b < 200) ++count;
    }
    return count;
  }, kRowY(row), colour);
}
const rowHasText = async (page, row) => (await rowPixels(page, row)) > 0;

describe('the program page', () => {
  test('File, the ROM Finder, a double-click on the demo, its keys, and Esc back to the logo', async () => {
    const page = await openProgram();
    const logo = await crc(page);
    assert.deepEqual(await canvasSize(page), [kContentWidth, kContentHeight], "the canvas is the window's content");
    assert.deepEqual(await pixel(page, 400, kTitleY), kMenuFace, 'the menu bar');
    assert.equal(await crc(page), logo, 'the logo stands still');

    // A game in a window of its own, as the desktop's real-window test runs it.
    await chooseWindowedX1(page);
    await openRomFinder(page);
    assert.ok((await rowPixels(page, 0, kHighlight)) >= 10, 'the demo, in the first row, is selected');
    assert.ok(await rowHasText(page, 0), "the first row holds the demo's name");
    assert.ok(!(await rowHasText(page, 1)), 'the demo is the only image');
    const finder = await page.evaluate(() => vopTest.pixels());

    // The double-click starts the demo in its window (the canvas takes its
    // size), and its picture moves.
    await click(page, 30, kRowY(0), 2);
    await step(page, 60);
    const [width, height] = await canvasSize(page);
    assert.ok(width < kContentWidth && height < kContentHeight, `a Windowed x1 session: ${width} x ${height}`);
    const first = await crc(page);
    await step(page, 10);
    assert.notEqual(await crc(page), first, 'frames run');

    // Start (Enter) pauses the demo: nothing moves until it is pressed again.
    await key(page, 'Enter');
    const paused = await crc(page);
    await step(page, 30);
    assert.equal(await crc(page), paused, 'Start paused the game');
    await key(page, 'Enter');
    await step(page, 10);
    assert.notEqual(await crc(page), paused, 'Start again goes on');

    // Esc ends the session: the shell is back as it was, the ROM Finder still open.
    await key(page, 'Escape');
    await step(page, 10);
    assert.deepEqual(await canvasSize(page), [kContentWidth, kContentHeight]);
    const back = await page.evaluate(() => vopTest.pixels());
    const differing = back.rgba.filter((value, i) => value !== finder.rgba[i]).length;
    assert.equal(differing, 0, 'the logo and the ROM Finder as before the game');

    // The link beside the canvas hands out Log.txt as it stands, the lines
    // the log still held included: the demo's scroll splits, one a frame.
    await page.click('#vop-log');
    const log = await page.evaluate(async () => {
      const link = document.getElementById('vop-log');
      return {href: link.href, text: await (await fetch(link.href)).text(), file: vopTest.file('Log.txt')};
    });
    assert.match(log.href, /^blob:/);
    assert.equal(log.text, String.fromCharCode(...log.file), 'the download is the file');
    assert.ok(log.text.split('\n').length > 20, `the game's lines are in it: ${JSON.stringify(log.text.slice(0, 80))}`);
    await page.browserContext().close();
  });

  // The passes' count, not their rate: the rate is the bench's (web/bench.mjs).
  test("the page's own loop runs the passes until a test steps them", async () => {
    const page = await openProgram(null, null, false);
    const at = await page.evaluate(() => vopTest.passes);
    await page.waitForFunction((n) => vopTest.passes > n + 20, {timeout: 10000}, at);
    await step(page, 1);
    const stepped = await page.evaluate(() => vopTest.passes);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => vopTest.passes), stepped, 'no pass but the steps once stepped');
    await page.browserContext().close();
  });

  // A browser makes up no gamepads: the page's navigator.getGamepads hands
  // out one the test sets (SDL reads it again when its timestamp moves). A
  // pad there at the start is "Joystick 1", which port 1 reads in the
  // default settings. A pad the browser maps as standard has Start at 9 and
  // Select at 8; any other has the desktop's numbers, Start 8 and Select 9.
  const pads = [{mapping: 'standard', start: 9, select: 8}, {mapping: '', start: 8, select: 9}];
  for (const {mapping, start, select} of pads) {
    test(`a ${mapping || 'non-standard'} gamepad through the browser: its Start pauses the demo, its Select does not`, async () => {
      const page = await openProgram(null, (p) => p.evaluateOnNewDocument((m) => {
        const pad = {id: 'test pad', index: 0, connected: true, mapping: m, timestamp: 1, axes: [0, 0, 0, 0],
          buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
        window.vopPadButton = (button, down) => {
          pad.buttons[button] = {pressed: down, touched: down, value: down ? 1 : 0};
          pad.timestamp += 1;
        };
        navigator.getGamepads = () => [pad, null, null, null];
      }, mapping));
      await chooseWindowedX1(page);
      await openRomFinder(page);
      await click(page, 30, kRowY(0), 2);
      await step(page, 60);
      const pressPad = async (button) => {
        await page.evaluate((b) => vopPadButton(b, true), button);
        await step(page, 6);
        await page.evaluate((b) => vopPadButton(b, false), button);
        await step(page, 10);
      };
      const running = await crc(page);
      await step(page, 10);
      assert.notEqual(await crc(page), running, 'frames run');
      await pressPad(select);
      const selected = await crc(page);
      await step(page, 10);
      assert.notEqual(await crc(page), selected, 'Select did not pause the game');
      await pressPad(start);
      const paused = await crc(page);
      await step(page, 30);
      assert.equal(await crc(page), paused, "the pad's Start paused the game");
      await pressPad(start);
      await step(page, 10);
      assert.notEqual(await crc(page), paused, 'pressed again, it goes on');
      await page.browserContext().close();
    });
  }

  // HarfBuzz is not built for the web, so SDL_ttf lays the menu bar's
  // titles out without it: their glyphs may sit a pixel off from the
  // desktop's. Everything else is the same picture, pixel for pixel.
  test("the logo as the desktop program's window shows it", async () => {
    const rgb = path.join(scratch, 'native.rgb');
    const run = spawnSync('bash', [path.join(here, 'native_window.sh'), vopnes, rgb], {encoding: 'utf8'});
    assert.equal(run.status, 0, `the desktop program's window: ${run.stderr}`);
    const native = fs.readFileSync(rgb);
    assert.equal(native.length, kContentWidth * kContentHeight * 3);
    const page = await openProgram();
    const web = await page.evaluate(() => vopTest.pixels());
    assert.deepEqual([web.width, web.height], [kContentWidth, kContentHeight]);
    const differing = {menuBar: 0, below: 0};
    let box = null;
    for (let y = 0; y < kContentHeight; ++y) {
      for (let x = 0; x < kContentWidth; ++x) {
        const n = y * kContentWidth + x;
        const same = [0, 1, 2].every((k) => web.rgba[n * 4 + k] === native[n * 3 + k]);
        if (same) continue;
        ++differing[y < kClientY ? 'menuBar' : 'below'];
        box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    }
    assert.equal(differing.below, 0, `pixels below the menu bar differ (within ${box})`);
    // A shifted glyph changes the titles' pixels, never the bar's face around them.
    assert.ok(differing.menuBar <= kMaxTitleDifference, `${differing.menuBar} pixels of the menu bar differ`);
    if (box) {
      const inside = box[0] >= kTitles.left && box[1] >= kTitles.top && box[2] <= kTitles.right &&
          box[3] <= kTitles.bottom;
      assert.ok(inside, `a difference outside the titles, within ${box}`);
    }
    await page.browserContext().close();
  });

  // The program starts in the full-screen mode of the default settings,
  // showing its window: the first F2 goes to a session's window, the second
  // to full screen. The browser grants it in the handler of an input event
  // (SDL asks again in the next one), here the key's release. Esc leaves it
  // as on the desktop: the shell comes back, the logo as at the start. The
  // browser leaving by itself (its own Esc, which the page never sees) is
  // taken as F2: back to the session's window.
  const leaving = [
    {how: 'Esc', leave: (page) => key(page, 'Escape'), shell: true},
    {how: 'the browser', leave: (page) => page.evaluate(() => document.exitFullscreen()), shell: false},
  ];
  for (const {how, leave, shell} of leaving) {
    test(`F2 asks the browser for full screen, ${how} leaves it`, async () => {
      const page = await openProgram();
      const logo = await crc(page);
      const sizes = [];
      for (const expected of [false, true]) {
        await page.keyboard.down('F2');
        await step(page);
        await page.keyboard.up('F2');
        await step(page);
        assert.equal(await page.evaluate(() => vopTest.fullScreen), expected);
        sizes.push(await canvasSize(page));
      }
      assert.notDeepEqual(sizes[1], sizes[0], 'full screen gives the canvas the screen');
      await leave(page);
      await page.waitForFunction(() => !vopTest.fullScreen, {timeout: 5000});
      // The canvas is put right once the browser is done leaving (a task
      // after its event), the program's passes stepped meanwhile.
      const wanted = shell ? [kContentWidth, kContentHeight] : sizes[0];
      for (let tries = 0; tries < 50; ++tries) {
        await step(page, 4);
        if (String(await canvasSize(page)) === String(wanted)) break;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.deepEqual(await canvasSize(page), wanted);
      if (shell) assert.equal(await crc(page), logo, 'the logo as at the start');
      await page.browserContext().close();
    });
  }

  // F2 twice at the logo, the ROM Finder open (Alt+F, Enter): the shell's
  // picture, the session window's part of it (the first F2's), scaled over
  // the screen as the desktop program shows it on a screen of the same size.
  // As for the logo, text may differ (HarfBuzz): the menu bar's titles and
  // the ROM Finder's, scaled; nothing else does.
  test("F2 at the logo: the full screen as the desktop program's", async () => {
    const page = await openProgram();
    const [width, height] = await page.evaluate(() => [screen.width, screen.height]);
    const rgb = path.join(scratch, 'native-full.rgb');
    const run = spawnSync('bash', [path.join(here, 'native_window.sh'), vopnes, rgb, `${width}x${height}`, 'alt+f',
      'Return', 'F2', 'F2'], {encoding: 'utf8'});
    assert.equal(run.status, 0, `the desktop program's full screen: ${run.stderr}`);
    const native = fs.readFileSync(rgb);
    assert.equal(native.length, width * height * 3);

    await page.keyboard.down('Alt');
    await page.keyboard.press('KeyF');
    await page.keyboard.up('Alt');
    await step(page);
    await key(page, 'Enter');
    let content = null;
    for (let n = 0; n < 2; ++n) {
      await page.keyboard.down('F2');
      await step(page);
      await page.keyboard.up('F2');
      await step(page);
      content ??= await canvasSize(page);
    }
    await page.waitForFunction(() => vopTest.fullScreen, {timeout: 5000});
    // Drawn once the browser is done entering (a task after its event).
    let web = null;
    for (let tries = 0; tries < 50; ++tries) {
      await step(page, 4);
      web = await page.evaluate(() => vopTest.pixels());
      if (web.width === width && web.rgba.some((value, i) => i % 4 !== 3 && value !== 0)) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.deepEqual([web.width, web.height], [width, height], 'the canvas is the screen');
    // Where SDL's logical size puts the content: as large as fits, centred.
    const [cw, ch] = content;
    const byWidth = width / cw < height / ch;
    const view = byWidth ? {x: 0, w: width, h: Math.floor(ch * width / cw)} : {y: 0, h: height, w: Math.floor(cw * height / ch)};
    view.x ??= Math.floor((width - view.w) / 2);
    view.y ??= Math.floor((height - view.h) / 2);
    // Text boxes in the content (with a pixel's margin): the titles; the
    // ROM Finder's title and its first row (the demo), at the client's (0, 0).
    const texts = [kTitles, {left: 4, top: kClientY + 1, right: 70, bottom: kClientY + 17},
      {left: 7, top: kClientY + 23, right: 120, bottom: kClientY + 39}];
    const inText = (x, y) => texts.some((b) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
    const differing = {text: 0, elsewhere: 0};
    let box = null;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const n = y * width + x;
        if ([0, 1, 2].every((k) => web.rgba[n * 4 + k] === native[n * 3 + k])) continue;
        const cx = Math.floor((x - view.x) * cw / view.w), cy = Math.floor((y - view.y) * ch / view.h);
        const text = x >= view.x && y >= view.y && inText(cx, cy);
        ++differing[text ? 'text' : 'elsewhere'];
        if (!text) box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    }
    assert.equal(differing.elsewhere, 0, `pixels outside the text differ (within ${box}; content ${cw} x ${ch})`);
    const scale = view.w / cw;
    const bound = Math.ceil(2 * kMaxTitleDifference * scale * scale);
    assert.ok(differing.text <= bound, `${differing.text} pixels of the text differ (at most ${bound})`);
    // Not a black screen on both: the menu bar, the ROM Finder's list and the logo are there.
    const at = (cx, cy) => {
      const n = (Math.floor(view.y + (cy + 0.5) * view.h / ch) * width + Math.floor(view.x + (cx + 0.5) * view.w / cw)) * 4;
      return Array.from(web.rgba.slice(n, n + 3));
    };
    assert.deepEqual(at(cw - 5, kTitleY), kMenuFace, 'the menu bar');
    assert.deepEqual(at(60, kClientY + 300 < ch ? kClientY + 300 : ch - 5), kWhite, "the ROM Finder's list");
    assert.notDeepEqual(at(cw - 5, ch - 5), [0, 0, 0], 'the logo');
    await page.browserContext().close();
  });

  // Esc right after F2, before the browser has told the page that it
  // entered full screen (on a busy machine its event comes late): the page
  // holds the browser's events and its leave until the program has taken
  // Esc, then lets them go in order. The program stays at the logo, out of
  // full screen, as for an Esc after the event.
  test('Esc before the browser has said it entered full screen', async () => {
    const page = await openProgram(null, (p) => p.evaluateOnNewDocument(() => {
      const held = [];
      let holding = false, exitHeld = false;
      addEventListener('fullscreenchange', (event) => {
        if (!holding || !event.isTrusted) return;
        event.stopImmediatePropagation();
        held.push(event.type);
      }, {capture: true});
      const exit = Document.prototype.exitFullscreen;
      document.exitFullscreen = function() {
        if (!holding) return exit.call(this);
        exitHeld = true;
        return Promise.resolve();
      };
      window.vopHoldFullScreen = () => { holding = true; };
      window.vopReleaseFullScreen = async () => {
        holding = false;
        for (const type of held.splice(0)) document.dispatchEvent(new Event(type));
        if (exitHeld) await exit.call(document);
      };
    }));
    const logo = await crc(page);
    await page.keyboard.down('F2');
    await step(page);
    await page.keyboard.up('F2');
    await step(page);
    await page.evaluate(() => vopHoldFullScreen());
    await page.keyboard.down('F2');
    await step(page);
    await page.keyboard.up('F2');
    await page.waitForFunction(() => vopTest.fullScreen, {timeout: 5000});
    await key(page, 'Escape');
    await page.evaluate(() => vopReleaseFullScreen());
    await page.waitForFunction(() => !vopTest.fullScreen, {timeout: 5000});
    for (let tries = 0; tries < 50; ++tries) {
      await step(page, 4);
      if (String(await canvasSize(page)) === String([kContentWidth, kContentHeight])) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await step(page, 10);
    assert.equal(await page.evaluate(() => vopTest.fullScreen), false);
    assert.deepEqual(await canvasSize(page), [kContentWidth, kContentHeight], "the shell's window");
    assert.equal(await crc(page), logo, 'the logo as at the start');
    await page.browserContext().close();
  });

  test('the settings and an added image are kept across a reload', async () => {
    const context = await browser.createBrowserContext();
    const page = await openProgram(context);
    await chooseWindowedX1(page);
    const image = path.join(scratch, 'Split.nes');
    fs.copyFileSync(path.join(cartridges, 'ppu_split.nes'), image);
    const input = await page.$('#vop-add');
    await input.uploadFile(image);
    await page.waitForFunction(() => /Split\.nes/.test(document.getElementById('vop-message').textContent));
    assert.match(await page.$eval('#vop-message', (m) => m.textContent), /Added to the ROM Finder: "Split\.nes"/);

    await page.reload();
    await openUrl(page);
    const folder = await page.evaluate(() => vopTest.folder());
    assert.equal(folder['Split.nes'], fs.statSync(image).size, 'the image is kept');
    const ini = await page.evaluate(() => vopTest.file('vop.ini'));
    assert.equal(ini?.length, 60, 'vop.ini is kept');
    assert.equal(ini[kVideoModeAt], kWindowedX1, 'with the mode chosen');
    await openRomFinder(page);
    assert.ok(await rowHasText(page, 1), 'the ROM Finder lists the image beside the demo');
    // Started, it runs in the window the setting asks for (not the whole canvas).
    await click(page, 30, kRowY(1), 2);
    await step(page, 30);
    const [width, height] = await canvasSize(page);
    assert.ok(width < kContentWidth && height < kContentHeight, `a Windowed x1 session: ${width} x ${height}`);
    await context.close();
  });

  // Added while the ROM Finder is open: it lists the image at once, in name
  // order (before the demo), the selection still on the demo.
  test('an open ROM Finder lists an image as it is added', async () => {
    const page = await openProgram();
    await openRomFinder(page);
    assert.ok(!(await rowHasText(page, 1)), 'the demo alone at first');
    const image = path.join(scratch, 'Aaa.nes');
    fs.copyFileSync(path.join(cartridges, 'ppu_split.nes'), image);
    await (await page.$('#vop-add')).uploadFile(image);
    await page.waitForFunction(() => /Aaa\.nes/.test(document.getElementById('vop-message').textContent));
    await step(page, 4);
    assert.ok(await rowHasText(page, 0), 'the first row holds a name');
    assert.ok(await rowHasText(page, 1), 'the second row holds a name');
    assert.ok(!(await rowHasText(page, 2)), 'two names');
    assert.equal(await rowPixels(page, 0, kHighlight), 0, 'the new first row is not selected');
    assert.ok((await rowPixels(page, 1, kHighlight)) >= 10, 'the demo, now second, still is');
    await page.browserContext().close();
  });

  // IndexedDB refusing the folder's save: at once (put throws, as for a
  // value it cannot take) or later (the transaction aborted, as when the
  // quota is reached). The page says so, takes the image out again, and
  // what was kept before is there after a reload; a later save works.
  const storeFaults = [
    {
      how: 'put throws',
      breakStore: () => {
        IDBObjectStore.prototype.put = function() { throw new DOMException('no room here', 'QuotaExceededError'); };
      },
      says: /QuotaExceededError: no room here/,
    },
    {
      how: 'the transaction aborts',
      breakStore: () => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function(...args) {
          const request = put.apply(this, args);
          this.transaction.abort();
          return request;
        };
      },
      says: /IndexedDB gave up the transaction/,
    },
  ];
  for (const {how, breakStore, says} of storeFaults) {
    test(`a store that fails (${how}) is said, and what it kept is kept`, async () => {
      const context = await browser.createBrowserContext();
      const page = await openProgram(context);
      const upload = async (name, message) => {
        const image = path.join(scratch, name);
        fs.copyFileSync(path.join(cartridges, 'ppu_split.nes'), image);
        await (await page.$('#vop-add')).uploadFile(image);
        await page.waitForFunction((n) => document.getElementById('vop-message').textContent.includes(n), {}, name);
        const text = await page.$eval('#vop-message', (m) => m.textContent);
        assert.match(text, message, name);
      };
      await upload('Kept.nes', /Added to the ROM Finder: "Kept\.nes"/);
      await page.evaluate(`(${breakStore})()`);
      await upload('Lost.nes', /This browser could not keep "Lost\.nes"/);
      assert.match(await page.$eval('#vop-message', (m) => m.textContent), says);
      assert.match(await page.$eval('#vop-message', (m) => m.textContent),
          /nothing was added, and what it kept before is still there/);
      assert.equal((await page.evaluate(() => vopTest.folder()))['Lost.nes'], undefined, 'taken out again');
      await openRomFinder(page);
      assert.ok(await rowHasText(page, 0) && await rowHasText(page, 1), 'two names listed');
      assert.ok(!(await rowHasText(page, 2)), 'and no third');

      await page.reload();
      await openUrl(page);
      let folder = await page.evaluate(() => vopTest.folder());
      assert.ok(folder['Kept.nes'], 'the image kept before is there');
      assert.equal(folder['Lost.nes'], undefined);
      // The saves go on once the store takes them again.
      await upload('Later.nes', /Added to the ROM Finder: "Later\.nes"/);
      await page.reload();
      await openUrl(page);
      folder = await page.evaluate(() => vopTest.folder());
      assert.ok(folder['Kept.nes'] && folder['Later.nes'], `both kept: ${Object.keys(folder)}`);
      await context.close();
    });
  }

  // The back/forward cache keeps a page that is left and shows it again as it
  // was: the rescue must still be there for its next leave. Each leave's
  // rescue leaves a note of vop.ini in localStorage, read on the other page.
  test('a page shown again from the back/forward cache is rescued when left again', async () => {
    const context = await browser.createBrowserContext();
    const page = await openProgram(context, (p) => p.evaluateOnNewDocument(() => {
      addEventListener('pageshow', (event) => { if (event.persisted) window.vopShownAgain = true; });
    }));
    await chooseWindowedX1(page);
    const kIniNote = 'vopnes:/vop/vop.ini';
    const elsewhere = `${base}image.js`;
    const takeNote = (key) => page.evaluate((k) => {
      const note = localStorage.getItem(k);
      localStorage.removeItem(k);
      return note;
    }, key);
    const notCached = [];
    const session = await page.createCDPSession();
    await session.send('Page.enable');
    session.on('Page.backForwardCacheNotUsed', (event) => notCached.push(event.notRestoredExplanations));

    await page.goto(elsewhere);
    assert.ok(await takeNote(kIniNote), 'the first leave left its note');
    await page.goBack();
    assert.deepEqual(notCached, [], 'the page came back from the cache');
    assert.equal(await page.evaluate(() => window.vopShownAgain), true, 'shown again, not loaded anew');
    await step(page, 4);
    await page.goto(elsewhere);
    assert.ok(await takeNote(kIniNote), 'the second leave left its note too');
    await context.close();
  });

  describe('a file the page refuses gives a message and changes nothing', () => {
    const kNoise = 10 * 1024 * 1024;
    const cases = [
      {name: 'notes.txt', bytes: () => Buffer.from('not a cartridge\n'), message: /"notes\.txt" is not a \.nes file/},
      {name: 'empty.nes', bytes: () => Buffer.alloc(0), message: /"empty\.nes" is empty/},
      {
        name: 'noise.nes',
        bytes: () => Buffer.from(Uint8Array.from({length: kNoise}, (_, i) => (i * 2654435761) >>> 24)),
        message: /"noise\.nes" is not an iNES cartridge image/,
      },
      {name: 'text.nes', bytes: () => Buffer.from('<html>a page</html>\n'), message: /"text\.nes" is not an iNES/},
      // The frame tool's words for it (the module's reading of the header).
      {
        name: 'unsigned.nes',
        bytes: () => Buffer.concat([Buffer.from('NES\x1B'), fs.readFileSync(path.join(cartridges, 'ppu_split.nes')).subarray(4)]),
        message: /The file "unsigned\.nes" is not an iNES cartridge image\./,
      },
      // A cartridge the machine runs, with one byte more than the largest.
      {
        name: 'big.nes',
        bytes: () => Buffer.concat([fs.readFileSync(path.join(cartridges, 'ppu_split.nes')), Buffer.from([0])]),
        message: /"big\.nes" is 40977 bytes, larger than the 40976 bytes \(40 KiB and the 16-byte header\)/,
      },
      // Names no browser hands out, but a page's own drop may.
      {
        name: '../x.nes',
        bytes: () => fs.readFileSync(path.join(cartridges, 'ppu_split.nes')),
        message: /The name "\.\.\/x\.nes" is not a plain file name: nothing was written/,
      },
      {
        name: 'sub/x.nes',
        bytes: () => fs.readFileSync(path.join(cartridges, 'ppu_split.nes')),
        message: /The name "sub\/x\.nes" is not a plain file name: nothing was written/,
      },
    ];
    for (const c of cases) {
      test(`${c.name} dropped on the page`, async () => {
        const page = await openProgram();
        const folder = await page.evaluate(() => vopTest.folder());
        const picture = await crc(page);
        const bytes = c.bytes();
        // A drop as the browser hands it to the page: a DataTransfer with the file.
        await page.evaluate((name, base64) => {
          const data = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
          const transfer = new DataTransfer();
          transfer.items.add(new File([data], name));
          document.querySelector('main').dispatchEvent(
              new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, c.name, bytes.toString('base64'));
        await page.waitForFunction(() => document.getElementById('vop-message').textContent !== '');
        assert.match(await page.$eval('#vop-message', (m) => m.textContent), c.message);
        await step(page, 10);
        assert.deepEqual(await page.evaluate(() => vopTest.folder()), folder, 'the folder is as it was');
        assert.equal(await page.evaluate((n) => vopTest.file(n.replace(/.*\//, '../')), c.name), null, 'nothing beside it');
        assert.equal(await crc(page), picture, 'the picture is as it was');
        await openRomFinder(page);
        assert.ok(!(await rowHasText(page, 1)), 'the ROM Finder lists the demo alone');
        await page.browserContext().close();
      });
    }
  });
});
