// The browser page's frame against the desktop window's, in the same run: career level 1 driven with
// the accelerator held, in Debian's chromium headless (the game's own work per drawn frame, as the
// page counts it) and in bench_window's BM_WindowLevelFrame (the same work: input, the level's physics,
// the runtime's frame, sound, drawing, presenting). Also the page's times from its start: the game
// loaded and running, and the menu drawn (after the game's own 10 s of splash and loading).
//   scripts/web --build-only && cmake --build --preset release --target bench_window
//   node bench/web_frame.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  consent, finger, openBrowser, openPage, serve, tapWidget, waitFor, waitRead, widget,
} from '../tests/web/harness.mjs';

const root = resolve(new URL('..', import.meta.url).pathname);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The desktop window's frame, in microseconds (the benchmark's JSON in a file: its summary follows on
// standard output).
const out = join(mkdtempSync(join(tmpdir(), 'drive-bench-')), 'window.json');
execFileSync(`${root}/build/release/bench/bench_window`,
  ['--benchmark_filter=BM_WindowLevelFrame', `--benchmark_out=${out}`, '--benchmark_out_format=json'],
  { stdio: 'ignore', env: { ...process.env, SDL_VIDEODRIVER: process.env.SDL_VIDEODRIVER ?? 'offscreen', SDL_AUDIODRIVER: 'dummy' } });
const windowRun = JSON.parse(readFileSync(out, 'utf8')).benchmarks.find((b) => b.name.startsWith('BM_WindowLevelFrame'));
const windowFrame = 1e6 / windowRun.items_per_second;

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
  console.log(`desktop window frame (bench_window, ${windowRun.label ?? 'renderer'}): ${windowFrame.toFixed(1)} us`);
  console.log(`page frame in headless chromium: ${pageFrame.toFixed(1)} us over ${frames.frames} frames`);
  console.log(`ratio page / window: ${(pageFrame / windowFrame).toFixed(2)}`);
  console.log(`page start to the game running: ${times.ready.toFixed(0)} ms`);
  console.log(`page start to the menu drawn: ${times.menu.toFixed(0)} ms ` +
              `(of which the game's splash and loading wait: 10000 ms)`);
} finally {
  await close();
  server.close();
}
