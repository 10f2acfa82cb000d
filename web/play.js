// The player page: the game of ?rom=URL at the console's 60 frames a second,
// on the machine of ?machine= (VopNES's own unless it says nes), on the
// keyboard as the program reads it and on gamepads; paused while the page is
// hidden; the console machine's sound through sound.js (&mute=1 starts it
// muted). window.vopTest steps frames for tests and benchmarks.
'use strict';
(() => {
  const kWidth = 256, kHeight = 240;
  const kFrameMs = 1000 / 60;
  // Bits in the ports' read order: A, B, Select, Start, Up, Down, Left, Right.
  const kKeyBits = {
    KeyS: 0, KeyA: 1, ShiftLeft: 2, Enter: 3, ArrowUp: 4, ArrowDown: 5, ArrowLeft: 6, ArrowRight: 7,
  };
  // [button, bit] pairs. A pad the browser maps as its standard gamepad: A
  // the right face button, B the bottom one, Select 8 and Start 9 (the
  // buttons left and right of the centre), its direction pad. Any other pad:
  // the program's joystick buttons (A 0, B 1, Select 9, Start 8) and the
  // same direction buttons.
  const kStandardPadBits = [[1, 0], [0, 1], [8, 2], [9, 3], [12, 4], [13, 5], [14, 6], [15, 7]];
  const kPadBits = [[0, 0], [1, 1], [9, 2], [8, 3], [12, 4], [13, 5], [14, 6], [15, 7]];
  const kDeadZone = 0.5;  // half the stick's travel, as in the program
  // The time a game's address has to answer, whole; &timeout=SECONDS sets another.
  const kLoadTimeoutSeconds = 15, kLongestTimeoutSeconds = 3600;
  // The machines by the names vopframes --machine gives them, and what the
  // image check takes on each.
  const kMachines = {
    vop: {title: "VopNES's own machine", characterRam: false},
    nes: {title: "the console's machine", characterRam: true},
  };
  const kDefaultMachine = 'vop';

  const screen = document.getElementById('vop-screen');
  const message = document.getElementById('vop-message');
  const context = screen.getContext('2d', {alpha: false});
  const picture = context.createImageData(kWidth, kHeight);
  const root = document.documentElement;
  root.dataset.vop = 'loading';

  let module = null;
  let machine = kDefaultMachine;
  let keys = 0;
  let running = false;  // the page's own loop
  let stepping = false; // vopTest has taken over
  let request = 0, last = 0, owed = 0;
  let frame = 0, firstFrameMs = null;
  let sound = null;  // the console machine's (sound.js); VopNES's has none

  function fail(text) {
    message.textContent = text;
    message.hidden = false;
    root.dataset.vop = 'error';
  }

  function padBits() {
    let bits = 0;
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || !pad.connected) continue;
      for (const [button, bit] of pad.mapping === 'standard' ? kStandardPadBits : kPadBits)
        if (pad.buttons[button] && pad.buttons[button].pressed) bits |= 1 << bit;
      const x = pad.axes[0] || 0, y = pad.axes[1] || 0;
      if (y < -kDeadZone) bits |= 1 << 4;
      if (y > kDeadZone) bits |= 1 << 5;
      if (x < -kDeadZone) bits |= 1 << 6;
      if (x > kDeadZone) bits |= 1 << 7;
    }
    return bits;
  }

  function step() {
    module._playerFrame(keys | padBits());
    ++frame;
  }

  function draw() {
    const at = module._playerPicture();
    if (!at) return;
    picture.data.set(module.HEAPU8.subarray(at, at + kWidth * kHeight * 4));
    context.putImageData(picture, 0, 0);
    if (firstFrameMs === null) firstFrameMs = performance.now();
  }

  // Whole frames as the time owed comes due; a page that stalled (a busy
  // tab, a debugger) goes on from where it was rather than racing to catch up.
  function tick(now) {
    if (!running) return;
    owed += Math.min(now - last, 100);
    last = now;
    let stepped = false;
    // A display at 60 Hz hands out about one frame's time per callback:
    // a millisecond of slack keeps that one frame per callback.
    while (owed >= kFrameMs - 1) {
      step();
      owed -= kFrameMs;
      stepped = true;
    }
    if (stepped) draw();
    if (stepped) sound?.feed();
    request = requestAnimationFrame(tick);
  }

  function resume() {
    if (running || stepping || !module || document.hidden) return;
    running = true;
    last = performance.now();
    owed = 0;
    request = requestAnimationFrame(tick);
  }

  function pause() {
    running = false;
    cancelAnimationFrame(request);
  }

  // The largest whole-number scale of the screen's pixels that fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / kWidth, innerHeight * ratio / kHeight)));
    screen.style.width = `${kWidth * scale / ratio}px`;
    screen.style.height = `${kHeight * scale / ratio}px`;
  }

  window.addEventListener('keydown', (event) => {
    const bit = kKeyBits[event.code];
    if (bit === undefined) return;
    keys |= 1 << bit;
    event.preventDefault();  // arrows would scroll the embedding page
  });
  window.addEventListener('keyup', (event) => {
    const bit = kKeyBits[event.code];
    if (bit === undefined) return;
    keys &= ~(1 << bit);
    event.preventDefault();
  });
  // Releases that happen elsewhere never arrive.
  window.addEventListener('blur', () => { keys = 0; });
  document.addEventListener('visibilitychange', () => (document.hidden ? pause() : resume()));
  window.addEventListener('resize', fit);
  fit();

  function startAfresh() {
    if (!module.ccall('playerStart', 'number', ['string', 'string'], ['/game.nes', machine])) {
      throw new Error('the game did not start');
    }
    frame = 0;
    sound?.restarted();
  }

  // For tests and benchmarks: the page's timing is the browser's, so they
  // step frames themselves. The first frames() starts the game afresh from
  // power-on, so that its picture after frames(n) is the run's frame n.
  window.vopTest = {
    async frames(n) {
      if (!module) throw new Error('no game is running');
      pause();
      if (!stepping) {
        stepping = true;
        startAfresh();
      }
      for (let i = 0; i < n; ++i) {
        step();
        sound?.feed();
      }
      draw();
      return frame;
    },
    // The canvas's picture as vopframes --hash sees it (image.js).
    crc32() {
      return vopPictureCrc32(context.getImageData(0, 0, kWidth, kHeight).data);
    },
    // Milliseconds of n frames as fast as they go, after 20 from power-on
    // (past the game's start-up, as the native benchmark runs it).
    bench(n) {
      pause();
      stepping = true;
      startAfresh();
      module._playerRun(20);
      const start = performance.now();
      module._playerRun(n);
      const ms = performance.now() - start;
      frame = 20 + n;
      draw();
      return ms;
    },
    // The sound's state: null on VopNES's machine; else whether it is
    // muted, whether the browser's audio runs (after a click), the largest
    // level the page's audio put out lately (0-1) and the latency.
    get sound() {
      return sound && {muted: sound.muted, running: sound.running, peak: sound.peak(), latencyMs: sound.latencyMs};
    },
    get frame() { return frame; },
    // performance.now() at the first frame drawn: from the page's start.
    get firstFrameMs() { return firstFrameMs; },
  };

  async function load() {
    const parameters = new URLSearchParams(location.search);
    const rom = parameters.get('rom');
    if (!rom) return fail('No game given: open this page as play.html?rom=ADDRESS-OF-THE-GAME.nes');
    // A server that never answers, or stops midway, would keep the page
    // loading for good: past the time allowed it gives up, and tries no more.
    const seconds = parameters.has('timeout') ? Number(parameters.get('timeout')) : kLoadTimeoutSeconds;
    if (!(seconds > 0 && seconds <= kLongestTimeoutSeconds)) {
      return fail(`The timeout "${parameters.get('timeout')}" is not a number of seconds above 0, up to ${kLongestTimeoutSeconds}.`);
    }
    // As vopframes --machine takes it: the names exactly, and no empty one.
    if (parameters.has('machine')) machine = parameters.get('machine');
    if (!Object.hasOwn(kMachines, machine)) {
      const names = Object.entries(kMachines)
          .map(([name, m]) => `${name} (${m.title}${name === kDefaultMachine ? ', the default' : ''})`);
      return fail(`The machine "${machine}" is neither ${names.join(' nor ')}.`);
    }
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), seconds * 1000);
    let bytes;
    try {
      const response = await fetch(rom, {signal: abort.signal});
      if (!response.ok) return fail(`The game "${rom}" could not be loaded: ${response.status} ${response.statusText}`.trim());
      bytes = new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      if (abort.signal.aborted) {
        return fail(`The game "${rom}" could not be loaded: no whole answer in ${seconds} second${seconds === 1 ? '' : 's'}.`);
      }
      return fail(`The game "${rom}" could not be loaded: ${error.message}`);
    } finally {
      clearTimeout(timer);
    }
    // The module reads the header, so it comes before the check; the game
    // is held only once it passes.
    let checker;
    try {
      checker = await vopPlayerModule();
    } catch (error) {
      return fail(`The game could not be started: ${error.message}`);
    }
    const fault = vopImageFault(checker, bytes, kMachines[machine].characterRam);
    if (fault) {
      // An image that another machine takes says which.
      const other = Object.keys(kMachines).find((m) => !vopImageFault(checker, bytes, kMachines[m].characterRam));
      return fail(`The file "${rom}" ${fault}${other ? `; ${kMachines[other].title} takes it (&machine=${other})` : ''}.`);
    }
    try {
      module = checker;
      module.FS.writeFile('/game.nes', bytes);
      if (machine === 'nes') {
        sound = vopPlayerSound(module, {muted: parameters.get('mute') === '1', button: document.getElementById('vop-mute')});
      }
      startAfresh();
    } catch (error) {
      module = null;
      return fail(`The game could not be started: ${error.message}`);
    }
    root.dataset.vop = 'running';
    screen.focus();
    resume();
  }
  load();
})();
