// The web part's JavaScript (linked with --js-library): the program's
// folder kept in IndexedDB, the page being left, and the browser's full
// screen. layer_web.cpp declares these functions; its callbacks are named in
// the __deps too, so that the link fails when one of them is missing.
mergeInto(LibraryManager.library, {
  jsMountFolder__deps: ['$FS', '$IDBFS', '$PATH_FS', 'webFolderRead'],
  jsMountFolder: function(name) {
    const folder = UTF8ToString(name);
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    const mount = FS.lookupPath(folder).node.mount;
    // What changed since the folder's last copy, handed to IndexedDB in one
    // transaction: all of it is kept or none (IDBFS's own sync may keep a
    // part, and never answers when IndexedDB aborts it). callback(error).
    const store = (callback) => {
      let answered = false;
      const answer = (error) => {
        if (!answered) callback(error);
        answered = true;
      };
      IDBFS.getLocalSet(mount, (error, local) => {
        if (error) return answer(error);
        IDBFS.getRemoteSet(mount, (error, remote) => {
          if (error) return answer(error);
          let transaction = null;
          try {
            transaction = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
            transaction.oncomplete = () => answer(null);
            transaction.onabort = () => answer(transaction.error || new Error('IndexedDB gave up the transaction'));
            const files = transaction.objectStore(IDBFS.DB_STORE_NAME);
            for (const path of Object.keys(local.entries)) {
              const kept = remote.entries[path];
              if (kept && kept.timestamp.getTime() === local.entries[path].timestamp.getTime()) continue;
              IDBFS.loadLocalEntry(path, (error, entry) => {
                if (error) throw error;
                files.put(entry, path);
              });
            }
            for (const path of Object.keys(remote.entries)) if (!local.entries[path]) files.delete(path);
          } catch (error) {
            try { if (transaction) transaction.abort(); } catch (e) {}
            answer(error);
          }
        });
      });
    };
    let saving = false;
    let waiting = [];  // the answers of the saves asked for since the last one began
    let keptAt = 0;  // what changed since is not known to be in IndexedDB
    const run = () => {
      saving = true;
      const answers = waiting;
      waiting = [];
      const from = Date.now();
      store((error) => {
        saving = false;
        if (error) {
          err('VopNES: the files could not be kept: ' + error);
          if (Module.vopStoreFailed) Module.vopStoreFailed(error);
        } else {
          keptAt = from;
        }
        for (const answer of answers) answer(error);
        if (waiting.length) run();
      });
    };
    // Resolves to null once what the folder holds now is in IndexedDB, to
    // the error when it could not be put there (what was there is kept).
    const save = () => new Promise((resolve) => {
      waiting.push(resolve);
      if (!saving) run();
    });
    Module.vopSaveFolder = save;
    // A page being left has no time for a whole sync (which reads IndexedDB
    // first): what changed goes in one transaction at once. An unloading page
    // may still drop that, so small files ("vop.ini") also go to
    // localStorage, which is written at once.
    const kNote = 'vopnes:' + folder + '/';
    const kNoteBytes = 4096;
    Module.vopKeepNow = () => {
      const db = IDBFS.dbs[folder];
      const transaction = db && db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      const store = transaction && transaction.objectStore(IDBFS.DB_STORE_NAME);
      for (const name of FS.readdir(folder)) {
        const path = folder + '/' + name;
        IDBFS.loadLocalEntry(path, (error, entry) => {
          if (error || !entry.contents || entry.timestamp.getTime() < keptAt) return;
          if (store) store.put(entry, path);
          if (entry.contents.length > kNoteBytes) return;
          try {
            localStorage.setItem(kNote + name, JSON.stringify({time: entry.timestamp.getTime(),
              bytes: btoa(String.fromCharCode.apply(null, entry.contents))}));
          } catch (e) {}  // no storage, or full: IndexedDB's copy is all there is
        });
      }
      // Now, not when the page would next be idle.
      if (transaction) transaction.commit();
    };
    // The last visit's notes, where newer than the folder's copy.
    const takeNotes = () => {
      let taken = false;
      for (const key of Object.keys(localStorage)) {
        if (!key.startsWith(kNote)) continue;
        const name = key.slice(kNote.length), path = folder + '/' + name;
        try {
          const note = JSON.parse(localStorage.getItem(key));
          let older = true;
          try { older = FS.stat(path).mtime.getTime() < note.time; } catch (e) {}
          if (older && name && !name.includes('/')) {
            FS.writeFile(path, Uint8Array.from(atob(note.bytes), (c) => c.charCodeAt(0)));
            FS.utime(path, note.time, note.time);
            taken = true;
          }
        } catch (e) {}
        localStorage.removeItem(key);
      }
      if (taken) save();
      return taken;
    };
    // The program saves by renaming a finished temporary file over the old one.
    const rename = FS.rename;
    FS.rename = (from, to) => {
      rename(from, to);
      if (PATH_FS.resolve(to).startsWith(folder + '/')) save();
    };
    // What the folder holds once read is IndexedDB's: none of it needs to go
    // back when the page is left, unless the notes changed it (then the save
    // they start moves keptAt on).
    const from = Date.now();
    FS.syncfs(true, (error) => {
      if (error) err('VopNES: the kept files could not be read: ' + error);
      let took = false;
      try { took = takeNotes(); } catch (e) {}  // no localStorage
      if (!error && !took) keptAt = from;
      FS.chdir(folder);
      _webFolderRead();
    });
  },

  jsKeepNow: function() { Module.vopKeepNow(); },

  // The program reads a joystick's buttons by the numbers a desktop pad
  // has (A 0, B 1, Start 8, Select 9). A pad the browser maps as its
  // standard gamepad has Select at 8 and Start at 9, and A is the right face
  // button (1), B the bottom one (0): SDL is handed such a pad with those
  // buttons at the program's numbers. Any other pad goes as it is.
  jsStandardPads: function() {
    const kFromStandard = [1, 0, 2, 3, 4, 5, 6, 7, 9, 8];
    const asProgram = (pad) => {
      if (!pad || pad.mapping !== 'standard') return pad;
      const buttons = Array.from(pad.buttons, (button, i) => pad.buttons[kFromStandard[i] ?? i] ?? button);
      return {id: pad.id, index: pad.index, connected: pad.connected, mapping: pad.mapping, timestamp: pad.timestamp,
        axes: pad.axes, buttons};
    };
    if (navigator.getGamepads) {
      const getGamepads = navigator.getGamepads.bind(navigator);
      navigator.getGamepads = () => Array.from(getGamepads() || [], asProgram);
    }
    // Before SDL's handler: the pad it is handed as it arrives.
    addEventListener('gamepadconnected', (event) => {
      Object.defineProperty(event, 'gamepad', {value: asProgram(event.gamepad)});
    }, {capture: true});
  },

  // A page being left gets no close. What IndexedDB is handed at pagehide is
  // lost when the page goes on to unload; at beforeunload it is kept.
  // Pagehide stays for browsers that skip beforeunload. A page that the
  // back/forward cache kept comes back running, to be left again.
  jsWatchLeaving__deps: ['webLeaving', 'webShownAgain'],
  jsWatchLeaving: function() {
    addEventListener('beforeunload', () => _webLeaving());
    addEventListener('pagehide', () => _webLeaving());
    addEventListener('pageshow', (event) => { if (event.persisted) _webShownAgain(); });
  },

  // Captured, to come before SDL's own handler (on the document); the canvas
  // is sized again once emscripten has put back its size of before, and
  // drawn again once emscripten has sized it for full screen.
  jsWatchFullScreen__deps: ['webFullScreenLeft', 'webCanvasToWindow', 'webFullScreenEntered'],
  jsWatchFullScreen: function() {
    addEventListener('fullscreenchange', () => {
      if (document.fullscreenElement) return setTimeout(() => _webFullScreenEntered(), 0);
      _webFullScreenLeft();
      setTimeout(() => _webCanvasToWindow(), 0);
    }, {capture: true});
  },
});
