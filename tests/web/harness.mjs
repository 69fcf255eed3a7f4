// What the browser tests share: the built page served on localhost, Debian's chromium headless through
// puppeteer-core (the DevTools protocol), touches dispatched as a phone's screen makes them, and the
// page's own readings (window.drive in web/page.js).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { startServer } from '../../web/serve.mjs';

export const pageDir = resolve(process.env.DRIVE_WEB_PAGE ?? new URL('../../build/web/page', import.meta.url).pathname);
export const kReference = { width: 1920, height: 1080 };
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

export async function serve() {
  return startServer({ dir: pageDir, address: '127.0.0.1', listenPort: 0, quiet: true });
}

// A browser of its own (a fresh profile: nothing stored), closed by `close`.
export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'drive-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                // The sound plays without a gesture first, so a test can listen from the start.
                '--autoplay-policy=no-user-gesture-required'];
  // Chromium's sandbox refuses to run as root; only then is it left out.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: 120000 });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A phone-like page: landscape, touch events, `width` x `height` CSS pixels. `before` runs in the page
// before any of its scripts (to take something away from the browser).
export async function openPage(browser, url, { width = 1280, height = 720, before } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, hasTouch: true, isMobile: false, isLandscape: true });
  if (before) await page.evaluateOnNewDocument(before);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.goto(url);
  return { page, log, width, height };
}

// Where a point of the 1920x1080 reference screen is on the page: the game fits it inside the page,
// centred, with bars.
export function toPage(view, x, y) {
  const scale = Math.min(view.width / kReference.width, view.height / kReference.height);
  return {
    x: (view.width - kReference.width * scale) / 2 + x * scale,
    y: (view.height - kReference.height * scale) / 2 + y * scale,
  };
}

export const read = (view, subject) => view.page.evaluate((s) => window.drive.read(s), subject);
export const widget = (view, name) => view.page.evaluate((n) => window.drive.widget(n), name);

export async function waitFor(view, predicate, what, timeout = 60000) {
  const start = Date.now();
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms for ${what}\n${view.log.slice(-20).join('\n')}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const waitRead = (view, subject, value, timeout) =>
  waitFor(view, async () => (await read(view, subject)) === value, `${subject} == ${value}`, timeout);

// A finger on the screen (puppeteer's touch handles: each its own touch point, several at once).
export const finger = (view, x, y) => view.page.touchscreen.touchStart(x, y);

// A tap: one finger down and up on the point, a frame apart.
export async function tap(view, x, y) {
  const touch = await finger(view, x, y);
  await new Promise((r) => setTimeout(r, 40));
  await touch.end();
  await new Promise((r) => setTimeout(r, 60));
}

export async function tapWidget(view, name) {
  const w = await waitFor(view, async () => {
    const found = await widget(view, name);
    return found && found.shown ? found : null;
  }, `#${name} shown`, 20000);
  await tap(view, w.x + w.w / 2, w.y + w.h / 2);
}

// The consent form's CONSENT button, which a fresh install meets on the menu.
export async function consent(view) {
  await waitRead(view, 'field @consent.showing', 'true');
  const at = toPage(view, 510 + 60 + 170, 250 + 580 - 110 - 50 + 55);
  await tap(view, at.x, at.y);
  await waitRead(view, 'field @consent.status', '"Obtained"');
}

// The page as drawn now, and the colour most of a small square around a point has (as the window's
// tests read theirs), decoded by the page itself.
export async function screenshot(view) {
  const png = await view.page.screenshot({ encoding: 'base64' });
  return {
    around: (x, y, reach = 6) => view.page.evaluate(async (data, cx, cy, r) => {
      const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const counts = new Map();
      const x0 = Math.max(0, Math.round(cx - r)), y0 = Math.max(0, Math.round(cy - r));
      const pixels = context.getImageData(x0, y0, 2 * r + 1, 2 * r + 1).data;
      for (let i = 0; i < pixels.length; i += 4) {
        const key = `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`;
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
      const [most] = [...counts.entries()].sort((a, b) => b[1] - a[1])[0];
      return most.split(',').map(Number);
    }, png, x, y, reach),
  };
}
