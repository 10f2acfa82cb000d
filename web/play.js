// The player page: the game of ?rom=URL (or one the embedding page posts) at
// the console's 60 frames a second, on the machine of ?machine= (VopNES's own
// unless it says nes), on the keyboard as the program reads it (or as keys=
// maps it), on gamepads and on an on-screen pad where there is touch; paused
// while the page is hidden or out of view; states kept in the browser as the
// frame tool's state files; the console machine's sound through sound.js
// (&mute=1 starts it muted). The embedding page talks to it through
// postMessage (the README's "The player page"). window.vopTest steps frames
// for tests and benchmarks.
'use strict';
(() => {
  const kWidth = 256, kHeight = 240;
  const kFrameMs = 1000 / 60;
  // The buttons by vopframes --press's names, in the ports' read order (their bits).
  const kButtons = ['a', 'b', 'select', 'start', 'up', 'down', 'left', 'right'];
  const kDefaultKeys = {
    a: ['KeyS'], b: ['KeyA'], select: ['ShiftLeft'], start: ['Enter'], up: ['ArrowUp'], down: ['ArrowDown'],
    left: ['ArrowLeft'], right: ['ArrowRight'],
  };
  let keyBits = keyBitsOf(kDefaultKeys);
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
  const kRefusalMs = 5000;  // how long a refused command's message stays

  const parameters = new URLSearchParams(location.search);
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
  let fromState = false; // a state loaded: vopTest's frames go on from it
  let request = 0, last = 0, owed = 0;
  let frame = 0, firstFrameMs = null;
  let game = null;  // {name, crc} of the game held
  let sound = null;  // the console machine's (sound.js); VopNES's has none
  let settle;
  const settled = new Promise((resolve) => (settle = resolve));

  function fail(text) {
    message.textContent = text;
    message.hidden = false;
    root.dataset.vop = 'error';
    post('error', {message: text});
    settle('error');
  }

  // A fault of a command that leaves the game as it was: said on the page
  // and to the embedding page.
  let refusedTimer = 0;
  function refuse(command, text) {
    message.textContent = text;
    message.hidden = false;
    post('error', {command, message: text});
    // Over a game that goes on, the message leaves after a while.
    clearTimeout(refusedTimer);
    refusedTimer = setTimeout(() => {
      if (root.dataset.vop !== 'error') message.hidden = true;
    }, kRefusalMs);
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
    module._playerFrame(keys | padBits() | touchBits | pressedBits());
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
    if (stepped) {
      draw();
      if (machine === 'nes') sound?.feed();
    }
    request = requestAnimationFrame(tick);
  }

  // Why the game is paused: 'hidden' (the page), 'out-of-view' (scrolled
  // away), 'command' (the embedding page's pause), 'cover' (autostart=0 and
  // no click yet). It runs when there is none, a game is held and vopTest
  // has not taken over; each change is posted as paused or resumed.
  const pauses = new Set();
  let wasPaused = false;
  function update() {
    const play = game !== null && !stepping && pauses.size === 0;
    if (play && !running) {
      running = true;
      last = performance.now();
      owed = 0;
      request = requestAnimationFrame(tick);
    } else if (!play && running) {
      pause();
    }
    if (game !== null && !stepping && wasPaused !== !play) {
      wasPaused = !play;
      post(play ? 'resumed' : 'paused', {reasons: [...pauses]});
    }
  }
  function setPause(reason, on) {
    if (on) pauses.add(reason); else pauses.delete(reason);
    update();
  }

  function pause() {
    running = false;
    cancelAnimationFrame(request);
  }

  // The largest whole-number scale of the screen's pixels that fits, or the
  // page's scale=N (CSS pixels a pixel).
  const kLargestScale = 16;
  let fixedScale = 0;
  function fit() {
    if (fixedScale) {
      screen.style.width = `${kWidth * fixedScale}px`;
      screen.style.height = `${kHeight * fixedScale}px`;
      return;
    }
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / kWidth, innerHeight * ratio / kHeight)));
    screen.style.width = `${kWidth * scale / ratio}px`;
    screen.style.height = `${kHeight * scale / ratio}px`;
  }

  window.addEventListener('keydown', (event) => {
    const bit = keyBits[event.code];
    if (bit === undefined) return;
    keys |= 1 << bit;
    event.preventDefault();  // arrows would scroll the embedding page
  });
  window.addEventListener('keyup', (event) => {
    const bit = keyBits[event.code];
    if (bit === undefined) return;
    keys &= ~(1 << bit);
    event.preventDefault();
  });
  // Releases that happen elsewhere never arrive.
  window.addEventListener('blur', () => { keys = 0; });
  document.addEventListener('visibilitychange', () => setPause('hidden', document.hidden));
  pauses.add('hidden');
  if (!document.hidden) pauses.delete('hidden');
  window.addEventListener('resize', fit);

  function startAfresh() {
    if (!module.ccall('playerStart', 'number', ['string', 'string'], ['/game.nes', machine])) {
      throw new Error('the game did not start');
    }
    frame = 0;
    fromState = false;
    sound?.restarted();
  }

  // ---- The embedding page's side: events out, commands in.
  // Events go to the parent whatever its origin (they carry nothing of
  // its own); commands are taken from the parent alone (or the page itself,
  // when it is not framed).
  function post(event, fields = {}) {
    window.parent.postMessage({type: 'vop', event, ...fields}, '*');
  }

  // The console machine's sound answers these; VopNES's machine has none.
  const soundHooks = {
    mute: () => sound.setMuted(true),
    unmute: () => sound.setMuted(false),
  };

  const commands = {
    async load(data) {
      if (!(data.rom instanceof ArrayBuffer)) return refuse('load', 'The load command takes the game as an ArrayBuffer (rom).');
      const name = typeof data.name === 'string' && data.name ? data.name : 'the game';
      if (data.machine !== undefined) {
        if (!Object.hasOwn(kMachines, data.machine)) {
          return refuse('load', `The machine "${data.machine}" is none of ${Object.keys(kMachines).join(', ')}.`);
        }
        machine = data.machine;
      }
      startGame(new Uint8Array(data.rom), name);
    },
    pause() { setPause('command', true); },
    resume() {
      pauses.delete('cover');
      cover.hidden = true;
      setPause('command', false);
    },
    reset() {
      startAfresh();
      post('reset');
    },
    mute() { soundCommand('mute'); },
    unmute() { soundCommand('unmute'); },
    press(data) { press(data.buttons, data.frames); },
    keys(data) {
      const fault = setKeys(data.keys);
      if (fault) refuse('keys', fault);
    },
    'save-state': (data) => saveState(slotOf(data)),
    'load-state': (data) => (data.state instanceof ArrayBuffer ? loadState(new Uint8Array(data.state), 'the state given')
      : loadSavedState(slotOf(data))),
    'export-state': (data) => exportState(slotOf(data)),
    states: () => listStates(),
  };
  const kNeedsGame = new Set(['pause', 'resume', 'reset', 'press', 'save-state', 'load-state', 'export-state', 'states']);

  function soundCommand(command) {
    if (sound && machine === 'nes') soundHooks[command]();
    else refuse(command, 'This page has no sound to mute or unmute: VopNES\'s machine is silent.');
  }

  window.addEventListener('message', async (event) => {
    const data = event.data;
    // An event is no command (a page that is not framed hears its own).
    if (event.source !== window.parent || !data || data.type !== 'vop' || data.event !== undefined ||
        typeof data.command !== 'string') return;
    if (!Object.hasOwn(commands, data.command)) return refuse(data.command, `There is no command "${data.command}".`);
    // Commands sent before the module is there wait for it.
    if (!module) {
      try {
        module = await (modulePromise ?? Promise.reject(new Error('the page could not start')));
      } catch {
        return refuse(data.command, 'The page could not start.');
      }
    }
    if (kNeedsGame.has(data.command) && !game) return refuse(data.command, `No game is loaded for "${data.command}".`);
    commands[data.command](data);
  });

  // ---- Keys: keys=BUTTON:CODE[+CODE],... (KeyboardEvent.code values; a
  // "+" in a query reads as a space, so either joins them),
  // each button named replacing its default keys; a keys command takes the
  // same text or {button: code or [codes]}.
  function keyBitsOf(map) {
    const bits = {};
    for (const [button, codes] of Object.entries(map)) for (const code of codes) bits[code] = kButtons.indexOf(button);
    return bits;
  }
  function setKeys(given) {
    const entries = typeof given === 'string'
      ? given.split(',').map((pair) => {
        const at = pair.indexOf(':');
        return at < 0 ? [pair, ''] : [pair.slice(0, at), pair.slice(at + 1).split(/[+ ]/)];
      })
      : Object.entries(given ?? {}).map(([button, codes]) => [button, Array.isArray(codes) ? codes : [codes]]);
    const map = {...kDefaultKeys};
    for (const [button, codes] of entries) {
      if (!kButtons.includes(button)) return `The keys name "${button}", which is none of ${kButtons.join(', ')}.`;
      if (!Array.isArray(codes) || !codes.length || codes.some((c) => typeof c !== 'string' || !/^[A-Za-z0-9]+$/.test(c)))
        return `The keys for "${button}" are not key codes (such as KeyX, ArrowUp, Enter) joined by +.`;
      map[button] = codes;
    }
    keyBits = keyBitsOf(map);
    keys = 0;
    return '';
  }

  // ---- Buttons pressed by the embedding page (an attract mode): held for
  // `frames` frames of the game, or until the next press.
  let pressed = 0, pressedFor = -1;
  function press(buttons, frames) {
    const names = Array.isArray(buttons) ? buttons : [];
    if (names.some((b) => !kButtons.includes(b))) return refuse('press', `The buttons to press are among ${kButtons.join(', ')}.`);
    if (frames !== undefined && !(Number.isInteger(frames) && frames > 0)) return refuse('press', 'The frames to press for are a whole number above 0.');
    pressed = names.reduce((bits, b) => bits | 1 << kButtons.indexOf(b), 0);
    pressedFor = frames ?? -1;
  }
  function pressedBits() {
    const bits = pressed;
    if (pressedFor > 0 && --pressedFor === 0) pressed = 0;
    return bits;
  }

  // ---- The on-screen pad, where there is touch (touch=1 or 0 decides): a
  // direction pad read by the angle from its centre (diagonals included),
  // and A, B, Select, Start; every finger on it counts.
  const touchPad = document.getElementById('vop-pad');
  let touchBits = 0;
  const touchScreen = parameters.has('touch') ? parameters.get('touch') === '1'
    : navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  touchPad.hidden = !touchScreen;
  function bitsOfTouch(touch) {
    const target = document.elementFromPoint(touch.clientX, touch.clientY);
    const button = target && target.closest('[data-button]');
    if (!button || !touchPad.contains(button)) return 0;
    if (button.dataset.button !== 'pad') return 1 << kButtons.indexOf(button.dataset.button);
    const box = button.getBoundingClientRect();
    const dx = (touch.clientX - box.left) / box.width - 0.5, dy = (touch.clientY - box.top) / box.height - 0.5;
    const dead = 0.12;  // a finger at the centre holds no direction
    let bits = 0;
    if (dy < -dead) bits |= 1 << 4;
    if (dy > dead) bits |= 1 << 5;
    if (dx < -dead) bits |= 1 << 6;
    if (dx > dead) bits |= 1 << 7;
    return bits;
  }
  function onTouch(event) {
    event.preventDefault();  // no scrolling, zooming or mouse events from the pad
    touchBits = 0;
    for (const touch of event.touches) touchBits |= bitsOfTouch(touch);
    for (const element of touchPad.querySelectorAll('[data-button]')) {
      const name = element.dataset.button;
      element.classList.toggle('held', (touchBits & (name === 'pad' ? 0xF0 : 1 << kButtons.indexOf(name))) !== 0);
    }
  }
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) touchPad.addEventListener(type, onTouch, {passive: false});

  // ---- Out of view (scrolled away in the embedding page, or the frame
  // hidden by its style), the game pauses.
  if (window.IntersectionObserver) {
    new IntersectionObserver((entries) => {
      for (const entry of entries) setPause('out-of-view', !entry.isIntersecting);
    }).observe(screen);
  }

  // ---- The bar: full screen, and the state buttons (states=0 hides those,
  // controls=0 the whole bar).
  const bar = document.getElementById('vop-bar');
  const fullScreenButton = document.getElementById('vop-full-screen');
  const cover = document.getElementById('vop-cover');
  bar.hidden = parameters.get('controls') === '0';
  for (const button of bar.querySelectorAll('.vop-state')) button.hidden = parameters.get('states') === '0';
  // A frame without allow="fullscreen" cannot go full screen.
  fullScreenButton.hidden = !document.fullscreenEnabled;
  fullScreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch((error) => refuse('full-screen', `No full screen: ${error.message}`));
    screen.focus();
  });
  document.getElementById('vop-save').addEventListener('click', () => {
    if (game) saveState(slotOf({}));
    screen.focus();
  });
  document.getElementById('vop-load').addEventListener('click', () => {
    if (game) loadSavedState(slotOf({}));
    screen.focus();
  });
  // autostart=0: a cover to click first (the page's sound may only start on a click).
  if (parameters.get('autostart') === '0') {
    pauses.add('cover');
    cover.hidden = false;
  }
  cover.addEventListener('click', () => {
    cover.hidden = true;
    screen.focus();
    setPause('cover', false);
  });

  // ---- States: the frame tool's state files (the module writes and reads
  // them), kept in IndexedDB under the image's CRC-32 and a slot name.
  const kDefaultSlot = '1';
  function slotOf(data) {
    return typeof data.slot === 'string' && data.slot ? data.slot : typeof data.slot === 'number' ? String(data.slot) : kDefaultSlot;
  }
  let database = null;
  function openStates() {
    database ??= new Promise((resolve, reject) => {
      const opening = indexedDB.open('vopnes-states', 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore('states');
      opening.onsuccess = () => resolve(opening.result);
      opening.onerror = () => reject(opening.error);
    });
    // A refusal (storage off, a private window) is tried again next time.
    database.catch(() => (database = null));
    return database;
  }
  async function withStore(mode, body) {
    const db = await openStates();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction('states', mode);
      const result = body(transaction.objectStore('states'));
      transaction.oncomplete = () => resolve(result.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error ?? new Error('the browser refused to keep it'));
    });
  }
  const stateKey = (slot) => `${game.crc}/${slot}`;
  async function saveState(slot) {
    const size = module._playerSaveState(frame);
    if (!size) return refuse('save-state', 'The machine could not be saved.');
    const at = module._playerStateBytes(size);
    const bytes = module.HEAPU8.slice(at, at + size);
    try {
      await withStore('readwrite', (store) => store.put({name: game.name, frame, bytes: bytes.buffer}, stateKey(slot)));
    } catch (error) {
      return refuse('save-state', `The state could not be kept in the browser: ${error.message}`);
    }
    post('state-saved', {slot, size, frame});
  }
  // The bytes of a state file onto the machine; frames count afresh from it.
  function loadState(bytes, name) {
    const at = module._playerStateBytes(bytes.length);
    module.HEAPU8.set(bytes, at);
    const savedAfter = module.ccall('playerLoadState', 'number', ['string'], [name]);
    if (savedAfter < 0) return refuse('load-state', `${module.ccall('playerStateError', 'string', [], [])}.`);
    frame = 0;
    fromState = true;
    draw();
    post('state-loaded', {name, savedAfter});
  }
  async function readState(command, slot) {
    let kept;
    try {
      kept = await withStore('readonly', (store) => store.get(stateKey(slot)));
    } catch (error) {
      refuse(command, `The browser's states could not be read: ${error.message}`);
      return null;
    }
    if (!kept) refuse(command, `No state is saved in slot "${slot}" for this game.`);
    return kept ?? null;
  }
  async function loadSavedState(slot) {
    const kept = await readState('load-state', slot);
    if (kept) loadState(new Uint8Array(kept.bytes), `slot ${slot}`);
  }
  async function exportState(slot) {
    const kept = await readState('export-state', slot);
    if (kept) post('state', {slot, frame: kept.frame, state: kept.bytes});
  }
  async function listStates() {
    const prefix = `${game.crc}/`;
    try {
      const slots = await withStore('readonly', (store) => store.getAllKeys(IDBKeyRange.bound(prefix, `${prefix}\uffff`)));
      post('states', {slots: slots.map((k) => k.slice(prefix.length))});
    } catch (error) {
      refuse('states', `The browser's states could not be read: ${error.message}`);
    }
  }

  // For tests and benchmarks: the page's timing is the browser's, so they
  // step frames themselves. The first frames() starts the game afresh from
  // power-on, so that its picture after frames(n) is the run's frame n.
  window.vopTest = {
    async frames(n) {
      if (!game) throw new Error('no game is running');
      pause();
      if (!stepping) {
        stepping = true;
        if (!fromState) startAfresh();
      }
      for (let i = 0; i < n; ++i) {
        step();
        if (machine === 'nes') sound?.feed();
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
    get frame() { return frame; },
    // performance.now() at the first frame drawn: from the page's start.
    get firstFrameMs() { return firstFrameMs; },
    // Why the page's own loop is paused ([] while it plays).
    get pauses() { return [...pauses]; },
    // The sound's state: null on VopNES's machine; else whether it is
    // muted, whether the browser's audio runs (after a click), the largest
    // level the page's audio put out lately (0-1) and the latency.
    get sound() {
      if (!sound || machine !== 'nes') return null;
      return {muted: sound.muted, running: sound.running, peak: sound.peak(), latencyMs: sound.latencyMs};
    },
    // Resolves once the page has a game running ('running'), failed
    // ('error'), or waits for the embedding page's load ('waiting').
    ready: settled,
  };

  // The query's options, as the README lists them: a message and no game
  // for a value that is none of theirs.
  function readOptions() {
    // As vopframes --machine takes it: the names exactly, and no empty one.
    if (parameters.has('machine')) machine = parameters.get('machine');
    if (!Object.hasOwn(kMachines, machine)) {
      const names = Object.entries(kMachines)
          .map(([name, m]) => `${name} (${m.title}${name === kDefaultMachine ? ', the default' : ''})`);
      return `The machine "${machine}" is neither ${names.join(' nor ')}.`;
    }
    if (parameters.has('scale')) {
      const scale = parameters.get('scale');
      if (scale !== 'fit') {
        if (!/^[0-9]+$/.test(scale) || !(Number(scale) >= 1 && Number(scale) <= kLargestScale))
          return `The scale "${scale}" is neither fit nor a whole number from 1 to ${kLargestScale}.`;
        fixedScale = Number(scale);
      }
    }
    for (const name of ['autostart', 'states', 'controls', 'touch']) {
      const value = parameters.get(name);
      if (value !== null && value !== '0' && value !== '1') return `The option ${name}="${value}" is neither 0 nor 1.`;
    }
    if (parameters.has('keys')) {
      const keysFault = setKeys(parameters.get('keys'));
      if (keysFault) return keysFault;
    }
    return '';
  }

  // The time a fetch of the game has, in seconds, or a message.
  function loadTimeout() {
    const seconds = parameters.has('timeout') ? Number(parameters.get('timeout')) : kLoadTimeoutSeconds;
    if (!(seconds > 0 && seconds <= kLongestTimeoutSeconds)) {
      return {fault: `The timeout "${parameters.get('timeout')}" is not a number of seconds above 0, up to ${kLongestTimeoutSeconds}.`};
    }
    return {seconds};
  }

  async function fetchGame(rom, seconds) {
    // A server that never answers, or stops midway, would keep the page
    // loading for good: past the time allowed it gives up, and tries no more.
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), seconds * 1000);
    try {
      const response = await fetch(rom, {signal: abort.signal});
      if (!response.ok) return {fault: `The game "${rom}" could not be loaded: ${response.status} ${response.statusText}`.trim()};
      return {bytes: new Uint8Array(await response.arrayBuffer())};
    } catch (error) {
      if (abort.signal.aborted) {
        return {fault: `The game "${rom}" could not be loaded: no whole answer in ${seconds} second${seconds === 1 ? '' : 's'}.`};
      }
      return {fault: `The game "${rom}" could not be loaded: ${error.message}`};
    } finally {
      clearTimeout(timer);
    }
  }

  // The game's bytes onto the machine, from power-on: false, with the page's
  // message shown and posted, when the machine does not take them.
  function startGame(bytes, name) {
    // A new game replaces the one held, whether or not it starts.
    pause();
    game = null;
    const fault = vopImageFault(module, bytes, kMachines[machine].characterRam);
    if (fault) {
      // An image that another machine takes says which.
      const other = Object.keys(kMachines).find((m) => !vopImageFault(module, bytes, kMachines[m].characterRam));
      fail(`The file "${name}" ${fault}${other ? `; ${kMachines[other].title} takes it (&machine=${other})` : ''}.`);
      return false;
    }
    try {
      module.vopFiles = {'/game.nes': bytes};
      module.ccall('playerImageName', null, ['string'], [name]);
      // The sound is made once, for the first game on the console's
      // machine; its button shows only while that machine plays.
      const muteButton = document.getElementById('vop-mute');
      if (machine === 'nes' && !sound) sound = vopPlayerSound(module, {muted: parameters.get('mute') === '1', button: muteButton});
      if (sound) muteButton.hidden = machine !== 'nes';
      startAfresh();
    } catch (error) {
      fail(`The game could not be started: ${error.message}`);
      return false;
    }
    game = {name, crc: vopCrc32(bytes)};
    stepping = false;
    message.hidden = true;
    root.dataset.vop = 'running';
    screen.setAttribute('aria-label', `${name}, played by VopNES`);
    post('loaded', {name, crc: game.crc, size: bytes.length, machine});
    settle('running');
    screen.focus();
    update();
    return true;
  }

  let modulePromise = null;
  async function load() {
    const optionsFault = readOptions();
    fit();
    if (optionsFault) return fail(optionsFault);
    const rom = parameters.get('rom');
    // Framed, the page may be handed its game by the embedding page.
    if (!rom && window.parent === window) return fail('No game given: open this page as play.html?rom=ADDRESS-OF-THE-GAME.nes');
    const timeout = loadTimeout();
    if (timeout.fault) return fail(timeout.fault);
    // The module compiles while the game arrives.
    modulePromise = vopPlayerModule();
    const fetched = rom ? fetchGame(rom, timeout.seconds) : null;
    try {
      module = await modulePromise;
    } catch (error) {
      return fail(`The game could not be started: ${error.message}`);
    }
    post('ready');
    if (!rom) {
      root.dataset.vop = 'waiting';
      settle('waiting');
      return;
    }
    const {bytes, fault} = await fetched;
    if (fault) return fail(fault);
    startGame(bytes, rom);
  }
  load();
})();
