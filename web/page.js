// The page around the game (drive-window built with emscripten): it checks what the browser can do,
// keeps the progress database in the browser's storage, pauses the game while a phone is held
// upright, goes full screen and starts the sound on the first touch, and tells the player in plain
// words what does not work. window.drive is what the browser tests read.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  // What the page says when the game cannot run: plain words over everything.
  const plain = (text) => {
    $('loading').hidden = true;
    const box = $('message');
    box.querySelector('p').textContent = text;
    box.hidden = false;
  };
  // A remark the game runs on under, said once per kind.
  const told = new Set();
  const notice = (kind, text) => {
    if (told.has(kind)) return;
    told.add(kind);
    const box = $('notice');
    box.querySelector('p').textContent = text;
    box.hidden = false;
  };
  $('notice').querySelector('button').addEventListener('click', () => { $('notice').hidden = true; });

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    plain('This browser cannot run the game: it has no WebAssembly. ' +
          'Open the page in a current Chrome, Firefox, Safari or Edge.');
    return;
  }
  // The game's code uses WebAssembly's tail calls and exceptions: two tiny modules, one of each.
  const tailCall = [0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 6, 1, 4, 0, 18, 0, 11];
  const exceptionTag = [0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 13, 3, 1, 0, 0];
  if (![tailCall, exceptionTag].every((bytes) => WebAssembly.validate(new Uint8Array(bytes)))) {
    plain('This browser\'s WebAssembly is too old for the game (it needs tail calls and exceptions). ' +
          'Open the page in Chrome or Edge 112, Firefox 121, Safari 18.2 or newer.');
    return;
  }

  // ---- Progress in the browser's storage (IndexedDB through the file system's IDBFS)
  const storeDir = '/progress';
  let storageKept = false;  // the stored copy was read, so later copies are worth making
  let copying = false, copyAgain = false;
  const noStorage = () => {
    storageKept = false;
    notice('storage', 'This browser keeps no data for this page (private browsing, or storage ' +
           'switched off): you can play, but coins, unlocks and settings last only until the page closes.');
  };
  // After every commit that wrote, and when the page is hidden: one copy at a time, and one more
  // when the game wrote meanwhile.
  const copyProgress = () => {
    if (!storageKept) return;
    if (copying) {
      copyAgain = true;
      return;
    }
    copying = true;
    const upTo = drive.writes;
    FS.syncfs(false, (error) => {
      copying = false;
      if (error) {
        notice('storage-full', 'Your progress could not be saved in this browser (its storage is full ' +
               'or was refused). The game goes on; free some space or allow storage to keep it.');
      } else {
        drive.saved = upTo;
      }
      if (copyAgain) {
        copyAgain = false;
        copyProgress();
      }
    });
  };
  const mountStore = () => {
    FS.mkdir(storeDir);
    if (!window.indexedDB) return noStorage();
    try {
      FS.mount(IDBFS, {}, storeDir);
    } catch (e) {
      return noStorage();
    }
    addRunDependency('progress');
    let answered = false;
    const answer = (error) => {
      if (answered) return;
      answered = true;
      if (error) noStorage(); else storageKept = true;
      removeRunDependency('progress');
    };
    FS.syncfs(true, answer);
    // A storage that never answers is as good as none.
    setTimeout(() => answer(new Error('no answer')), 8000);
  };

  // ---- The game
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  const params = new URLSearchParams(location.search);
  const args = ['--store', `${storeDir}/progress.db`];
  if (touch) args.push('--touch');
  if (params.has('trace')) args.push('--trace');
  if (params.get('seed')) args.push('--seed', params.get('seed'));
  let running = false;

  const drive = window.drive = {
    started: performance.now(),  // the page's clock when this script ran
    readyAt: null,               // when the game's code and data were loaded and it started
    menuAt: null,                // when the menu scene first drew
    writes: 0,                   // commits of the game's store that wrote to its database
    saved: 0,                    // how many of them the browser's storage holds
    ended: null,                 // the exit status once the game has quit
    // A subject of the script language's `expect`, read now: 'scene', 'store int coins'...
    read: (subject) => (running ? Module.ccall('drive_web_read', 'string', ['string'], [subject])
                                : 'error: the game has not started'),
    // Where the object's rectangle is on the page (CSS pixels), and whether it is shown.
    widget: (name) => (running ? JSON.parse(Module.ccall('drive_web_widget', 'string', ['string'], [name]) || 'null')
                               : null),
    // The frames the game drew since the last reset and their mean milliseconds of work.
    frames: (reset = false) => (running ? JSON.parse(Module.ccall('drive_web_frames', 'string', ['number'], [reset ? 1 : 0]))
                                        : null),
    // The root-mean-square level of what the page's audio plays now (0 silent), or null without sound.
    audioLevel: () => {
      const sdl = Module.SDL2;
      const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
      if (!node) return null;
      if (!drive.analyser) {
        drive.analyser = sdl.audioContext.createAnalyser();
        drive.analyser.fftSize = 4096;
        node.connect(drive.analyser);
      }
      const samples = new Float32Array(drive.analyser.fftSize);
      drive.analyser.getFloatTimeDomainData(samples);
      let sum = 0;
      for (const s of samples) sum += s * s;
      return Math.sqrt(sum / samples.length);
    },
  };

  // A phone held upright sees the prompt to turn it, and the game stands meanwhile.
  const upright = matchMedia('(orientation: portrait) and (pointer: coarse)');
  let paused = false;
  const followOrientation = () => {
    if (!running || upright.matches === paused) return;
    paused = upright.matches;
    if (paused) Module.pauseMainLoop(); else Module.resumeMainLoop();
  };
  upright.addEventListener('change', followOrientation);

  // The first touch: full screen where the browser allows it (and landscape held), and the sound,
  // which browsers keep silent until the player touches the page.
  const startSound = () => {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state === 'suspended') context.resume().catch(() => {});
  };
  const firstTap = () => {
    startSound();
    const page = document.documentElement;
    const full = page.requestFullscreen || page.webkitRequestFullscreen;
    if (touch && full && !document.fullscreenElement) {
      Promise.resolve(full.call(page, { navigationUI: 'hide' }))
        .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
        .catch(() => {});
    }
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  };
  document.addEventListener('touchend', firstTap, { once: true, capture: true });
  for (const kind of ['pointerup', 'keydown']) document.addEventListener(kind, startSound, { capture: true });

  // Hidden (another tab, the phone locked, the page closing): the game goes to the background, which
  // saves at once, and the copy follows.
  let hidden = false;
  const leave = () => {
    if (!running || hidden) return;
    hidden = true;
    Module._drive_web_background();
    copyProgress();
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') leave(); else hidden = false;
  });
  window.addEventListener('pagehide', leave);

  window.Module = {
    canvas,
    arguments: args,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => { $('status').textContent = text; },
    preRun: [mountStore],
    onRuntimeInitialized: () => {
      drive.readyAt = performance.now();
      $('loading').hidden = true;
      running = true;
      // The game's loop starts as main runs, right after this.
      setTimeout(followOrientation, 0);
    },
    onAbort: (what) => plain(`The game stopped (${what}). Reload the page to start it again.`),
    driveStoreWritten: () => {
      drive.writes += 1;
      copyProgress();
    },
    driveMenu: () => { if (drive.menuAt === null) drive.menuAt = performance.now(); },
    driveEnded: (status) => {
      running = false;
      drive.ended = status;
      copyProgress();
      plain('The game has ended. Reload the page to play again.');
    },
  };
  const game = document.createElement('script');
  game.src = 'drive-window.js';
  game.onerror = () => plain('The game could not be loaded. Check the connection and reload the page.');
  document.body.appendChild(game);
})();
