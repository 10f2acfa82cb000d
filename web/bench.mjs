// The machine in wasm against native, side by side in one sitting:
//   node web/bench.mjs [NATIVE-BUILD-DIR]        (default build/)
// Needs the web pages built (bash build.sh web, or web/build.sh all) and the
// native benchmarks (NATIVE-BUILD-DIR/bench/vop_bench). Headless Chromium
// runs in real time (no virtual time budget): the page times its frames with
// performance.now(), and puppeteer drives it through the DevTools protocol.
// Rounds alternate native and wasm so that both see the same machine load.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {serve} from './serve.mjs';
import {launchBrowser, openPage} from './tests/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// VOP_SITE names another built site (an older build, to compare).
const site = path.resolve(process.env.VOP_SITE ?? path.join(here, '../build-web/site'));
const nativeBench = path.resolve(process.argv[2] ?? 'build', 'bench/vop_bench');
const kRounds = 7;
const kFrames = 10000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// BM_Frame/demo/machine:0/depth:32: the same frames (the demo from frame 20 on, the
// memory display at 32 bits) as the page's vopTest.bench.
function nativeFramesPerSecond() {
  const run = spawnSync(nativeBench, ['--benchmark_filter=^BM_Frame/demo/machine:0/depth:32$', '--benchmark_format=json',
    '--benchmark_min_time=1'], {encoding: 'utf8'});
  if (run.status !== 0) throw new Error(`${nativeBench}: ${run.stderr}`);
  return JSON.parse(run.stdout).benchmarks[0]['frames/s'];
}

// Clock ticks (user + system) of a process and all its descendants, each
// by its pid.
function ticksByProcess(rootPid) {
  const parent = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // The name in parentheses may hold spaces: the fields after it count from its end.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(entry), Number(fields[1]));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  const tree = new Map();
  for (const [pid, t] of ticks) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p === rootPid) {
        tree.set(pid, t);
        break;
      }
    }
  }
  return tree;
}

function ticksOfTree(rootPid) {
  let total = 0;
  for (const t of ticksByProcess(rootPid).values()) total += t;
  return total;
}

// The ticks since `before` (a ticksByProcess) of the processes still there:
// one that ended meanwhile (a closed page's) takes its ticks with it.
function ticksSince(rootPid, before) {
  let total = 0;
  for (const [pid, t] of ticksByProcess(rootPid)) total += t - (before.get(pid) ?? 0);
  return total;
}

for (const file of ['play.html', 'player.wasm', 'index.html', 'vopnes.wasm']) {
  if (!fs.existsSync(path.join(site, file))) throw new Error(`no ${site}/${file}: build the web pages first`);
}
if (!fs.existsSync(nativeBench)) throw new Error(`no ${nativeBench}: build the native benchmarks first`);

const {server, url} = await serve({'/': site});
const browser = await launchBrowser();
try {
  const demo = `${url}play.html?rom=vopdemo.nes`;
  const page = await openPage(browser, demo);
  // Once untimed first: Chromium runs new wasm code through its baseline
  // compiler until the optimising one has taken over the hot functions.
  await page.evaluate((n) => vopTest.bench(n), kFrames);
  const native = [], wasm = [];
  for (let round = 0; round < kRounds; ++round) {
    native.push(nativeFramesPerSecond());
    const ms = await page.evaluate((n) => vopTest.bench(n), kFrames);
    wasm.push(kFrames / (ms / 1000));
  }
  await page.close();

  // From the start of the page's navigation to its first frame drawn, each
  // in a fresh page (the module's files then come from the browser's cache
  // after the first).
  const firstFrame = [];
  for (let i = 0; i < kRounds; ++i) {
    const p = await openPage(browser, demo);
    await p.waitForFunction(() => vopTest.firstFrameMs !== null);
    firstFrame.push(await p.evaluate(() => vopTest.firstFrameMs));
    await p.close();
  }

  // The same on a 9 Mbit/s link (throttled through the DevTools protocol,
  // nothing cached): the page's files as the server sends them, compressed.
  const throttled = [];
  for (let i = 0; i < kRounds; ++i) {
    const p = await browser.newPage();
    await p.setCacheEnabled(false);
    const client = await p.target().createCDPSession();
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions', {offline: false, latency: 0, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8});
    await p.goto(demo);
    await p.waitForFunction(() => vopTest.firstFrameMs !== null, {timeout: 20000});
    throttled.push(await p.evaluate(() => vopTest.firstFrameMs));
    await p.close();
  }

  // The browser's processes while the page plays the demo at its own pace.
  const playing = await openPage(browser, demo);
  const pid = browser.process().pid;
  const kSeconds = 5;
  const before = ticksOfTree(pid);
  await new Promise((resolve) => setTimeout(resolve, kSeconds * 1000));
  const cpu = (ticksOfTree(pid) - before) / kSeconds;  // 100 ticks a second: percent of a core
  const framesPlayed = await playing.evaluate(() => vopTest.frame);
  await playing.close();

  // The console's machine at the page's own pace, its sound heard (after a
  // click, the audio running) and muted (&mute=1), side by side.
  const consoleShare = async (extra) => {
    const p = await openPage(browser, `${demo}&machine=nes${extra}`);
    await p.click('#vop-screen');
    await p.waitForFunction(() => vopTest.sound?.running, {timeout: 10000});
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const from = {ticks: ticksByProcess(pid), frame: await p.evaluate(() => vopTest.frame)};
    await new Promise((resolve) => setTimeout(resolve, kSeconds * 1000));
    const share = ticksSince(pid, from.ticks) / kSeconds;
    const frames = await p.evaluate(() => vopTest.frame) - from.frame;
    const {peak, latencyMs} = await p.evaluate(() => vopTest.sound);
    await p.close();
    return {share, frames, peak, latencyMs};
  };
  const heard = [], muted = [];
  for (let i = 0; i < 3; ++i) {
    heard.push(await consoleShare(''));
    muted.push(await consoleShare('&mute=1'));
  }

  // The program page at its own pace, the demo started as a person starts
  // it (File, Rom Finder, a double-click on its row, in the full-screen mode
  // of the default settings, which a page shows in the canvas at the
  // screen's size): its passes a second (125 is the program's pace) and the
  // browser's processes meanwhile.
  const program = await browser.newPage();
  await program.setViewport({width: 1100, height: 800});
  await program.goto(`${url}index.html`);
  await program.waitForFunction(() => document.documentElement.dataset.vop === 'running', {timeout: 20000});
  const box = await program.$eval('#canvas', (c) => ({x: c.getBoundingClientRect().left, y: c.getBoundingClientRect().top}));
  const clickAt = async (x, y, count = 1) => {
    await program.mouse.move(box.x + x, box.y + y);
    for (let n = 1; n <= count; ++n) {
      await program.mouse.down({clickCount: n});
      await program.mouse.up({clickCount: n});
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
  };
  await clickAt(15, 9);   // File
  await clickAt(40, 30);  // Rom Finder
  await clickAt(30, 51, 2);  // the demo's row
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const programBefore = {ticks: ticksOfTree(pid), passes: await program.evaluate(() => vopTest.passes), at: Date.now()};
  await new Promise((resolve) => setTimeout(resolve, kSeconds * 1000));
  const programTicks = ticksOfTree(pid) - programBefore.ticks;
  const programPasses = await program.evaluate(() => vopTest.passes) - programBefore.passes;
  const programSeconds = (Date.now() - programBefore.at) / 1000;
  const programSize = await program.$eval('#canvas', (c) => `${c.width} x ${c.height}`);
  await program.close();

  const nativeMedian = median(native), wasmMedian = median(wasm);
  const size = (file) => {
    const bytes = fs.readFileSync(path.join(site, file));
    return `${(bytes.length / 1024).toFixed(1)} KB raw, ${(zlib.gzipSync(bytes, {level: 9}).length / 1024).toFixed(1)} KB gzip`;
  };
  console.log(`machine, the demo at 32 bits, ${kRounds} rounds alternating (median):`);
  console.log(`  native  ${Math.round(nativeMedian)} frames/s  (${native.map(Math.round).join(', ')})`);
  console.log(`  wasm    ${Math.round(wasmMedian)} frames/s  (${wasm.map(Math.round).join(', ')})`);
  console.log(`  wasm/native ${(100 * wasmMedian / nativeMedian).toFixed(0)} %`);
  console.log(`page load to first frame: ${median(firstFrame).toFixed(0)} ms median (${firstFrame.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`the same on a 9 Mbit/s link, nothing cached: ${median(throttled).toFixed(0)} ms median (${throttled.map((t) => t.toFixed(0)).join(', ')})`);
  const download = ['play.html', 'play.js', 'image.js', 'player.js', 'player.wasm']
      .reduce((sum, file) => sum + zlib.gzipSync(fs.readFileSync(path.join(site, file)), {level: 9}).length, 0);
  console.log(`the player page's download (its five files, gzipped): ${(download / 1024).toFixed(1)} KB`);
  console.log(`browser's processes while the page plays: ${cpu.toFixed(0)} % of a core (${framesPlayed} frames)`);
  const shares = (runs) => runs.map((r) => `${r.share.toFixed(0)} % (${r.frames} frames, peak ${r.peak.toFixed(2)}, ` +
      `latency ${r.latencyMs.toFixed(0)} ms)`).join(', ');
  console.log(`browser's processes while the page plays the demo on the console's machine, ${kSeconds} s each:`);
  console.log(`  with its sound  ${shares(heard)}`);
  console.log(`  muted           ${shares(muted)}`);
  console.log(`player.wasm ${size('player.wasm')}; player.js ${size('player.js')}; play.js ${size('play.js')}; ` +
      `sound.js ${size('sound.js')}; sound-worklet.js ${size('sound-worklet.js')}`);
  console.log(`program page running the demo (canvas ${programSize}): ${(programPasses / programSeconds).toFixed(1)} passes/s, ` +
      `browser's processes ${(programTicks / programSeconds).toFixed(0)} % of a core`);
  console.log(`vopnes.wasm ${size('vopnes.wasm')}; vopnes.js ${size('vopnes.js')}; program.js ${size('program.js')}`);
} finally {
  await browser.close();
  server.close();
}
