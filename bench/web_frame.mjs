// The browser page's frame against the desktop window's, in the same run: career level 1 with the
// accelerator held, in Debian's chromium headless (the game's own work per drawn frame, as the page
// counts it) and in the desktop's drive-window (the same work) with SDL's software and OpenGL
// renderers on its offscreen driver. Also the page's times from its start: the game loaded and
// running, and the menu drawn (after the game's own 10 s of splash and loading).
//   scripts/web --build-only && cmake --build --preset release --target drive-window
//   node bench/web_frame.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  consent, finger, openBrowser, openPage, serve, tapWidget, waitFor, waitRead, widget,
} from '../tests/web/harness.mjs';

const root = resolve(new URL('..', import.meta.url).pathname);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The desktop window's frame in the same state, in microseconds: drive-window playing an events file
// that reaches career level 1 and holds the accelerator, once with 20 s (1,200 frames) more of it and
// once without; the difference of the quickest of three runs of each, over 1,200, is one frame's work
// (input, physics, the runtime's frame, sound, drawing, presenting), with the start-up cancelled out.
const toLevel = ['wait 10.2', 'click 740 725', 'wait 0.1', 'click-widget PlayButton', 'click-widget SelectButton',
  'click-widget CareerModeButton', 'click-widget CareerLevel1', 'wait 11', 'click-widget ObjectiveOk', 'wait 0.2',
  'key down Up', 'wait 0.5'];
const scratch = mkdtempSync(join(tmpdir(), 'drive-bench-'));
const windowRun = (lines, renderer, n) => {
  const events = join(scratch, `events-${n}.txt`);
  writeFileSync(events, `${lines.join('\n')}\n`);
  const begin = process.hrtime.bigint();
  execFileSync(`${root}/build/release/src/app/drive-window`, ['--events', events, '--store', join(scratch, `store-${n}.db`)], {
    stdio: 'ignore',
    env: { ...process.env, SDL_VIDEODRIVER: process.env.SDL_VIDEODRIVER ?? 'offscreen', SDL_AUDIODRIVER: 'dummy',
           SDL_RENDER_DRIVER: renderer },
  });
  return Number(process.hrtime.bigint() - begin) / 1e3;
};
const windowFrames = {};
let run = 0;
for (const renderer of ['software', 'opengl']) {
  let longer = Infinity, shorter = Infinity;
  for (let i = 0; i < 3; ++i) {
    longer = Math.min(longer, windowRun([...toLevel, 'wait 20'], renderer, run++));
    shorter = Math.min(shorter, windowRun(toLevel, renderer, run++));
  }
  windowFrames[renderer] = (longer - shorter) / 1200;
}

const { server, port } = await serve();
const { browser, close } = await openBrowser();
try {
  const view = await openPage(browser, `http://127.0.0.1:${port}/`);
  await waitFor(view, () => view.page.evaluate(() => window.drive.menuAt !== null), 'the menu', 90000);
  const times = await view.page.evaluate(() => ({ ready: window.drive.readyAt, menu: window.drive.menuAt }));
  await consent(view);
  await tapWidget(view, 'PlayButton');
  await tapWidget(view, 'SelectButton');
  await tapWidget(view, 'CareerModeButton');
  await tapWidget(view, 'CareerLevel1');
  await waitRead(view, 'scene', '"game1"', 30000);
  await tapWidget(view, 'ObjectiveOk');
  const pedal = await widget(view, 'CarAccelerate');
  const foot = await finger(view, pedal.x + pedal.w / 2, pedal.y + pedal.h / 2);
  await sleep(500);
  await view.page.evaluate(() => window.drive.frames(true));
  await sleep(4000);
  const frames = await view.page.evaluate(() => window.drive.frames());
  await foot.end();
  const pageFrame = frames.mean_ms * 1000;
  console.log(`page frame in headless chromium: ${pageFrame.toFixed(1)} us over ${frames.frames} frames`);
  for (const [renderer, frame] of Object.entries(windowFrames)) {
    console.log(`desktop window frame, ${renderer} renderer: ${frame.toFixed(1)} us; page / window ${(pageFrame / frame).toFixed(2)}`);
  }
  console.log(`page start to the game running: ${times.ready.toFixed(0)} ms`);
  console.log(`page start to the menu drawn: ${times.menu.toFixed(0)} ms ` +
              `(of which the game's splash and loading wait: 10000 ms)`);
} finally {
  await close();
  server.close();
}
