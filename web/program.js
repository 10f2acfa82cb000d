// The program page: the whole program in the canvas, its folder kept in this
// browser (IndexedDB), cartridges added by the file picker or by dropping
// them on the page, "Log.txt" from the link. window.vopTest steps the main
// loop's passes for tests.
'use strict';
(() => {
  const kFolder = '/vop';
  const kLongestName = 99;  // what a slot of the ROM Finder holds
  // The largest cartridge of the one board the machine runs: the 16-byte
  // header, 32 KiB of program ROM and 8 KiB of character ROM. Anything
  // larger is refused before it is read.
  const kLargestImage = 16 + 32768 + 8192;

  const screen = document.getElementById('canvas');
  const message = document.getElementById('vop-message');
  const logLink = document.getElementById('vop-log');
  const root = document.documentElement;
  root.dataset.vop = 'loading';

  let module = null;
  let started = false;

  function say(text) { message.textContent = text; }

  // Each file goes in as it is when the machine could run it; any other is
  // named in the message, and nothing of it is kept. When the browser's
  // store refuses them, the files of this addition are taken out again, so
  // that the folder stays what the store holds.
  async function addFiles(files) {
    if (!started) return say('VopNES is not running: nothing was added.');
    const added = [], faults = [];
    for (const file of files) {
      const name = file.name;
      // A browser hands out plain names; a page that makes up its own drop
      // may not, and a path would reach outside the folder.
      if (name.includes('/') || name.includes('\0')) {
        faults.push(`The name "${name}" is not a plain file name: nothing was written.`);
        continue;
      }
      if (!/\.nes$/i.test(name)) {
        faults.push(`The file "${name}" is not a .nes file.`);
        continue;
      }
      if (new TextEncoder().encode(name).length > kLongestName) {
        faults.push(`The name "${name}" is longer than the ROM Finder shows (${kLongestName} bytes).`);
        continue;
      }
      let bytes;
      try {
        // Of a file too large only its header is read, to say what it is.
        bytes = new Uint8Array(await (file.size > kLargestImage ? file.slice(0, 16) : file).arrayBuffer());
      } catch (error) {
        faults.push(`The file "${name}" could not be read: ${error.message}`);
        continue;
      }
      if (file.size > kLargestImage) {
        faults.push(vopHasInesHeader(module, bytes) ? `The file "${name}" is ${file.size} bytes, larger than the ` +
            `${kLargestImage} bytes (40 KiB and the 16-byte header) of the largest cartridge VopNES runs.` :
            `The file "${name}" ${vopImageFault(module, bytes)}.`);
        continue;
      }
      const fault = vopImageFault(module, bytes);
      if (fault) {
        faults.push(`The file "${name}" ${fault}.`);
        continue;
      }
      const path = `${kFolder}/${name}`;
      let before = null;  // a file of that name the image replaces
      try {
        before = module.FS.readFile(path);
      } catch (error) {}
      module.FS.writeFile(path, bytes);
      added.push({name, path, before});
    }
    let done = [];
    if (added.length) {
      module._programRomsChanged();
      const error = await module.vopSaveFolder();
      const names = added.map(({name}) => `"${name}"`).join(', ');
      if (error) {
        for (const {path, before} of added.reverse()) before ? module.FS.writeFile(path, before) : module.FS.unlink(path);
        module._programRomsChanged();
        done = [`This browser could not keep ${names} (${error.name ? `${error.name}: ` : ''}${error.message || error}): ` +
            'nothing was added, and what it kept before is still there.'];
      } else {
        done = [`Added to the ROM Finder: ${names}.`];
      }
    }
    say(done.concat(faults).join(' '));
  }

  document.getElementById('vop-add').addEventListener('change', (event) => {
    addFiles([...event.target.files]).finally(() => { event.target.value = ''; });
  });
  // Anywhere on the page; the browser would otherwise open the file itself.
  addEventListener('dragover', (event) => {
    event.preventDefault();
    root.classList.add('vop-dragging');
  });
  addEventListener('dragleave', () => root.classList.remove('vop-dragging'));
  addEventListener('drop', (event) => {
    event.preventDefault();
    root.classList.remove('vop-dragging');
    addFiles([...event.dataTransfer.files]);
  });

  // The log as it stands at the click, its held lines included.
  let logUrl = null;
  logLink.addEventListener('click', (event) => {
    if (!module) return event.preventDefault();
    module._programFlushLog();
    let bytes;
    try {
      bytes = module.FS.readFile(`${kFolder}/Log.txt`);
    } catch (error) {
      event.preventDefault();
      return say('There is no Log.txt yet.');
    }
    if (logUrl) URL.revokeObjectURL(logUrl);
    logUrl = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
    logLink.href = logUrl;
  });

  // The canvas's pixels as the last frames() left them: a copy, since the
  // canvas itself is cleared whenever it is sized again (full screen).
  let shown = null;
  function keepPixels() {
    const copy = document.createElement('canvas');
    copy.width = screen.width;
    copy.height = screen.height;
    const context = copy.getContext('2d');
    context.drawImage(screen, 0, 0);
    shown = context.getImageData(0, 0, copy.width, copy.height);
  }
  function canvasPixels() {
    if (!shown) throw new Error('vopTest.frames() has not run');
    return shown;
  }

  // For tests: the browser's timing is not deterministic, so they step the
  // main loop's passes themselves (a frame in each while a game runs).
  window.vopTest = {
    // Stops the page's own pacing for good and runs n passes.
    async frames(n) {
      if (!started) throw new Error('VopNES is not running');
      module._programStep(n);
      keepPixels();
      return n;
    },
    // The canvas's picture as vopframes --hash sees it (image.js).
    crc32() {
      return vopPictureCrc32(canvasPixels().data);
    },
    // The canvas's RGBA bytes, for a comparison with the desktop's window.
    pixels() {
      const picture = canvasPixels();
      return {width: picture.width, height: picture.height, rgba: Array.from(picture.data)};
    },
    // [r, g, b] of the canvas's pixel (x, y).
    pixel(x, y) {
      const copy = canvasPixels();
      const at = (y * copy.width + x) * 4;
      return Array.from(copy.data.subarray(at, at + 3));
    },
    // A file of the program's folder, as an array of bytes (null when there is none).
    file(name) {
      try {
        return Array.from(module.FS.readFile(`${kFolder}/${name}`));
      } catch (error) {
        return null;
      }
    },
    // The program's folder: name and size of each file.
    folder() {
      const names = module.FS.readdir(kFolder).filter((name) => name !== '.' && name !== '..');
      return Object.fromEntries(names.map((name) => [name, module.FS.stat(`${kFolder}/${name}`).size]));
    },
    get fullScreen() { return document.fullscreenElement === screen; },
    // The main loop's passes so far (the page's own and the steps').
    get passes() { return module._programPasses(); },
  };

  vopProgramModule({
    canvas: screen,
    // The folder's other saves (the settings) that the store refused.
    vopStoreFailed(error) {
      say(`This browser could not keep the program's files (${error.name ? `${error.name}: ` : ''}` +
          `${error.message || error}): what it kept before is still there.`);
    },
    vopStarted() {
      started = true;
      root.dataset.vop = 'running';
      screen.focus();
    },
    vopEnded(code) {
      started = false;
      root.dataset.vop = 'ended';
      say(code < 0 ? 'VopNES could not open its window.' : 'VopNES has ended: reload the page to start it again.');
    },
  }).then((instance) => { module = instance; }, (error) => {
    root.dataset.vop = 'error';
    say(`VopNES could not be loaded: ${error.message || error}`);
  });
})();
