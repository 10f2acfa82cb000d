// The layer's web part, built under emscripten only: the passes paced by
// the browser's animation callback, the program's folder kept in IndexedDB,
// the page being left, and the browser's full screen. CMake builds it in
// place of layer_x11.cpp and layer_ending.cpp: a page has no X connection
// to watch and no signals, so their stand-ins here call nothing; a page ends
// when it is left, and then the rescue saves what the close would have saved.
#include "platform/layer_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/layer_ending.h"
#include "platform/layer_window_sdl.h"
#include "platform/layer_x11.h"

namespace {

void (*whenReady)() = nullptr;
EndingRescueRoutine rescue = nullptr;
bool (*paced)() = nullptr;
double intervalMs = 8;
double due = 0;

// A page that stalled (hidden, or busy) goes on from where it was rather
// than running the missed passes at once.
constexpr double kLongestCatchUpMs = 100;

void onAnimationFrame() {
    const double now = emscripten_get_now();
    if (now - due > kLongestCatchUpMs) due = now;
    while (now >= due) {
        due += intervalMs;
        if (!paced()) {
            emscripten_cancel_main_loop();
            return;
        }
    }
}

}  // namespace

// clang-format off
EM_JS(void, jsMountFolder, (const char* name), {
    const folder = UTF8ToString(name);
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    let saving = false, again = false;
    let keptAt = 0;  // what changed since is not known to be in IndexedDB
    const save = () => {
        if (saving) { again = true; return; }
        saving = true;
        const from = Date.now();
        FS.syncfs(false, (error) => {
            saving = false;
            if (error) err('VopNES: the files could not be kept: ' + error);
            else keptAt = from;
            if (again) { again = false; save(); }
        });
    };
    Module.vopSaveFolder = save;
    // A page being left has no time for a whole sync (which reads IndexedDB
    // first): what changed since the last is put in one transaction at once.
    // A page that unloads may still drop that transaction, so small files
    // ("vop.ini") also go to localStorage, which is written at once; the next
    // start takes them back.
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
        // Handed in now, not when the page would next be idle.
        if (transaction) transaction.commit();
    };
    // What the last visit left in localStorage, where it is newer than the
    // folder's copy.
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
    };
    // The program saves by renaming a finished temporary file over the old
    // one: each rename into the folder is handed on.
    const rename = FS.rename;
    FS.rename = (from, to) => {
        rename(from, to);
        if (PATH_FS.resolve(to).startsWith(folder + '/')) save();
    };
    FS.syncfs(true, (error) => {
        if (error) err('VopNES: the kept files could not be read: ' + error);
        try { takeNotes(); } catch (e) {}  // no localStorage
        FS.chdir(folder);
        _webFolderRead();
    });
});

EM_JS(void, jsKeepNow, (), { Module.vopKeepNow(); });

// A page being left (closed, reloaded, navigated away) gets no close. What
// IndexedDB is handed at pagehide is lost when the page goes on to unload;
// at beforeunload it is kept. Pagehide stays for browsers that skip the other.
EM_JS(void, jsWatchLeaving, (), {
    addEventListener('beforeunload', () => _webLeaving());
    addEventListener('pagehide', () => _webLeaving());
});
// Before SDL's own handler (on the document) sees the change, and again
// once emscripten has put back the canvas size it had when full screen was
// asked for.
EM_JS(void, jsWatchFullScreen, (), {
    addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement) return;
        _webFullScreenLeft();
        setTimeout(() => _webCanvasToWindow(), 0);
    }, {capture: true});
});
// clang-format on

extern "C" {

EMSCRIPTEN_KEEPALIVE void webFolderRead() {
    if (whenReady) whenReady();
}

EMSCRIPTEN_KEEPALIVE void webLeaving() {
    const EndingRescueRoutine routine = rescue;
    if (!routine) return;
    rescue = nullptr;
    routine();
    jsKeepNow();
}

// The browser left full screen. When the program asked for it, SDL has
// already let go of it; when the browser went by itself (its own Esc, which
// a page never gets to answer), the program is told as by F2, and its
// display goes back to the window.
EMSCRIPTEN_KEEPALIVE void webFullScreenLeft() {
    SDL_Window* window = platformSdlWindow();
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_Event event{};
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = SDL_SCANCODE_F2;
    event.key.keysym.sym = SDLK_F2;
    for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

// The SDL window (and so the canvas) at the size of the window's content:
// the program placed its window while the browser was still leaving full
// screen, and emscripten then gave the canvas the size of before.
EMSCRIPTEN_KEEPALIVE void webCanvasToWindow() {
    SDL_Window* window = platformSdlWindow();
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_SetWindowSize(window, platformContentWidth(), platformContentHeight());
}

}  // extern "C"

// --- what stands in for the X11 side and the ending by signals ---------------
void x11WatchConnection() {}
void x11WatchWindow(SDL_Window*) {}
void x11ForgetWindow() {}
bool x11WindowLost(const SDL_Event*) { return false; }
bool x11WindowManagerRuns(SDL_Window*) { return true; }

void endingSetRescue(EndingRescueRoutine routine) { rescue = routine; }
void endingStart() {}
void endingStop() {}
bool endingRequested() { return false; }

void endingWithoutDisplay(const char* why, int exitCode) {
    webLeaving();
    std::fprintf(stderr, "VopNES: %s; ending without it\n", why);
    emscripten_force_exit(exitCode);
    __builtin_unreachable();
}

// --- the page's folder and pace ---------------------------------------------

void webOpenFolder(const char* folder, void (*ready)()) {
    // Only the browser's own window will do (the desktop asks for x11 or wayland).
    setenv("SDL_VIDEODRIVER", "emscripten", 1);
    // SDL's software renderer, as on a desktop without a GPU: the canvas then
    // holds the picture between frames (a WebGL one only while it is drawn),
    // and its pixels are those of the desktop's window.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    whenReady = ready;
    jsWatchLeaving();
    jsWatchFullScreen();
    jsMountFolder(folder);
}

void webRunPaced(bool (*pass)(), uint32_t interval) {
    paced = pass;
    intervalMs = interval;
    due = emscripten_get_now();
    emscripten_set_main_loop(onAnimationFrame, 0, 0);
}

void webStopPacing() { emscripten_cancel_main_loop(); }
