// The game's page in a real browser (Debian's chromium, headless), played by dispatched touches.
// Run by scripts/web-test, which builds the page first.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  consent, finger, openBrowser, openPage, read, screenshot, serve, tap, tapWidget, toPage, waitFor, waitRead, widget,
} from './harness.mjs';

let server, url;
before(async () => {
  ({ server, port: url } = await serve());
  url = `http://127.0.0.1:${url}/`;
});
after(() => server.close());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const reachMenu = async (view) => {
  await waitFor(view, () => view.page.evaluate(() => window.drive && window.drive.menuAt !== null), 'the menu', 90000);
  await waitRead(view, 'scene', '"mm"');
};

describe('the menu', () => {
  test('is reached and drawn at the layout\'s rects, letterboxed on a wide phone', async () => {
    const { browser, close } = await openBrowser();
    try {
      // 20:9, as phones are: bars at the sides.
      const view = await openPage(browser, url, { width: 1600, height: 720 });
      await reachMenu(view);
      await consent(view);
      await sleep(300);
      const shot = await screenshot(view);
      // Each button's face, beside its caption, in the colour of its picture (as the window's tests
      // read theirs).
      const faces = { PlayButton: [98, 196, 78], GarageButton: [47, 125, 225], QuitButton: [232, 69, 60] };
      for (const [name, colour] of Object.entries(faces)) {
        const w = await widget(view, name);
        assert.ok(w && w.shown, `${name} is shown`);
        assert.ok(w.x >= toPage(view, 0, 0).x, `${name} lies inside the letterboxed screen`);
        const got = await shot.around(w.x + w.w * 0.1, w.y + w.h / 2, 3);
        for (let i = 0; i < 3; ++i) assert.ok(Math.abs(got[i] - colour[i]) <= 8, `${name}: ${got} is not ${colour}`);
      }
      // The bars beside the 16:9 screen are black.
      const bar = toPage(view, 0, 540);
      assert.deepEqual(await shot.around(bar.x / 2, 360, 4), [0, 0, 0]);
    } finally {
      await close();
    }
  });
});

// Turns the wheel (reference geometry of src/window/touch.h) to `angle` degrees with the finger that
// holds it, in steps small enough to be followed the short way round.
const kWheel = { x: 530, y: 870, r: 170 };
async function turnWheel(view, hand, from, to) {
  const steps = Math.max(1, Math.ceil(Math.abs(to - from) / 15));
  for (let i = 1; i <= steps; ++i) {
    const a = ((from + ((to - from) * i) / steps) * Math.PI) / 180;
    const p = toPage(view, kWheel.x + 0.65 * kWheel.r * Math.sin(a), kWheel.y - 0.65 * kWheel.r * Math.cos(a));
    await hand.move(p.x, p.y);
  }
  return to;
}

// Career level 1 from the menu, by touch alone: the steering wheel chosen in the settings, then
// PLAY, the garage's select, the career and its first level.
async function startLevel1(view) {
  await tapWidget(view, 'SettingsButton');
  await tapWidget(view, 'ControlsTab');
  await tapWidget(view, 'SteeringWheelButton');
  await waitRead(view, 'field @carphysics.scheme', '"wheel"');
  await tapWidget(view, 'SettingsBackButton');
  await tapWidget(view, 'PlayButton');
  await tapWidget(view, 'SelectButton');
  await tapWidget(view, 'CareerModeButton');
  await tapWidget(view, 'CareerLevel1');
  await waitRead(view, 'scene', '"game1"', 30000);
  await tapWidget(view, 'ObjectiveOk');
}

// The game stands while the test looks and steers, and runs `count` frames between: each look is a
// round trip to the page, which a busy machine makes slow, so a game left running would travel far
// between two turns of the wheel there. A frame after a stand runs at most the window's five steps,
// so that the car is steered every few steps of game time on any machine.
const standStill = (view) => view.page.evaluate(() => Module.pauseMainLoop());
const runFrames = (view, count) => view.page.evaluate((count) => new Promise((done) => {
  let left = count;
  const tick = () => {
    if (--left > 0) return requestAnimationFrame(tick);
    Module.pauseMainLoop();
    done();
  };
  Module.resumeMainLoop();
  requestAnimationFrame(tick);
}), count);

// What the driver sees at a look: the car, the panel that ends the level, and the first of the
// checkpoints and the bay that is still there, with where it is.
const look = (view, targets) => view.page.evaluate((targets) => {
  const at = (name) => {
    const m = /\(([-\d.e]+), ([-\d.e]+), ([-\d.e]+)\)/.exec(window.drive.read(`position #${name}`));
    return m ? { x: Number(m[1]), z: Number(m[3]) } : null;
  };
  const target = targets.find((name) => window.drive.read(`active #${name}`) === 'true') ?? null;
  return {
    car: at('L1Car'),
    completed: window.drive.read('active #CompletedPanel') === 'true',
    failed: window.drive.read('active #FailedPanel') === 'true',
    target,
    goal: target && at(target),
  };
}, targets);

// Two fingers: one holds the accelerator, the other turns the wheel toward each checkpoint in turn
// and then the bay, reading where the car is as a player sees it.
async function driveLevel1(view) {
  const pedal = await waitFor(view, async () => {
    const w = await widget(view, 'CarAccelerate');
    return w && w.shown ? w : null;
  }, 'the accelerator');
  const grip = toPage(view, kWheel.x, kWheel.y - 0.65 * kWheel.r);
  await standStill(view);
  const hand = await finger(view, grip.x, grip.y);
  const foot = await finger(view, pedal.x + pedal.w / 2, pedal.y + pedal.h / 2);
  const targets = ['L1Check1', 'L1Check2', 'L1Check3', 'L1Parking'];
  let angle = 0, seen = await look(view, targets), last = seen.car;
  try {
    // Parked, the car stands frozen in the bay until the completion panel comes. The level takes
    // some 15 s of play, 900 frames; its fuel lasts far less than the bound.
    for (let frames = 0; !seen.completed; frames += 3) {
      if (seen.failed || frames > 6000) {
        if (process.env.DRIVE_WEB_SHOTS) await view.page.screenshot({ path: `${process.env.DRIVE_WEB_SHOTS}/stuck.png` });
        assert.fail(`the level completes (${seen.failed ? 'it failed' : `${frames} frames run`}; the car at ` +
                    `${JSON.stringify(seen.car)}, heading for ${seen.target})`);
      }
      await runFrames(view, 3);
      seen = await look(view, targets);
      const now = seen.car;
      if (!now || !seen.goal) continue;
      const moved = Math.hypot(now.x - last.x, now.z - last.z);
      if (moved < 0.3) continue;
      // Headings about the vertical axis, clockwise from +z, as the scenes author them.
      const heading = Math.atan2(now.x - last.x, now.z - last.z);
      const bearing = Math.atan2(seen.goal.x - now.x, seen.goal.z - now.z);
      let error = ((bearing - heading) * 180) / Math.PI;
      while (error > 180) error -= 360;
      while (error < -180) error += 360;
      angle = await turnWheel(view, hand, angle, Math.max(-130, Math.min(130, 2.5 * error)));
      last = now;
    }
  } finally {
    await foot.end();
    await hand.end();
    await view.page.evaluate(() => Module.resumeMainLoop());
  }
}

describe('career level 1', () => {
  test('is driven into its bay by two fingers, completes, and its coins survive a reload', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url);
      await reachMenu(view);
      await consent(view);
      const before = Number(await read(view, 'store int currency'));
      await startLevel1(view);
      await driveLevel1(view);
      await waitRead(view, 'active #CompletedPanel', 'true', 60000);
      const coins = Number(await read(view, 'store int currency'));
      assert.ok(coins >= before + 350, `the level paid: ${before} then ${coins}`);
      assert.equal(await read(view, 'store int unlockedlevels_career'), '2');
      // Every commit so far, the one that paid among them, is in the browser's storage.
      await waitFor(view, () => view.page.evaluate(() => window.drive.writes > 0 && window.drive.saved === window.drive.writes),
                    'the commits copied to the browser\'s storage');
      await view.page.reload();
      await reachMenu(view);
      assert.equal(Number(await read(view, 'store int currency')), coins);
      assert.equal(await read(view, 'store int unlockedlevels_career'), '2');
      assert.equal(await read(view, 'field @carphysics.scheme'), '"wheel"');
    } finally {
      await close();
    }
  });
});

// The root-mean-square level of what the page plays, over half a second of readings.
async function heard(view) {
  let sum = 0, n = 0;
  for (let i = 0; i < 10; ++i) {
    const level = await view.page.evaluate(() => window.drive.audioLevel());
    assert.notEqual(level, null, 'the page has sound');
    sum += level;
    n += 1;
    await sleep(50);
  }
  return sum / n;
}

describe('the music', () => {
  test('follows the music setting: the page plays it louder and falls silent with it', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url);
      await reachMenu(view);
      await consent(view);
      await tapWidget(view, 'SettingsButton');
      for (let i = 0; i < 10; ++i) await tapWidget(view, 'MusicUpButton');
      await waitRead(view, 'store float musicSnd', '1');
      await sleep(800);
      const up = await heard(view);
      for (let i = 0; i < 10; ++i) await tapWidget(view, 'MusicDownButton');
      await waitRead(view, 'store float musicSnd', '0');
      await sleep(800);
      const down = await heard(view);
      assert.ok(up > 0.01, `the music at full is heard: ${up}`);
      assert.ok(down < up / 10, `the music turned down falls silent: ${down} against ${up}`);
    } finally {
      await close();
    }
  });
});

const messageShown = (view) => view.page.evaluate(() => {
  const box = document.getElementById('message');
  return box && !box.hidden ? box.textContent : null;
});
const noticeShown = (view) => view.page.evaluate(() => {
  const box = document.getElementById('notice');
  return box && !box.hidden ? box.querySelector('p').textContent : null;
});

describe('a browser that lacks something', () => {
  test('without WebAssembly says so in plain words instead of a blank canvas', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url, { before: () => { delete window.WebAssembly; } });
      const said = await waitFor(view, () => messageShown(view), 'the message');
      assert.match(said, /no WebAssembly/);
      assert.equal(await view.page.evaluate(() => typeof window.Module), 'undefined', 'no game was loaded');
    } finally {
      await close();
    }
  });

  test('whose WebAssembly lacks tail calls or exceptions says so instead of failing to start', async () => {
    const { browser, close } = await openBrowser();
    try {
      // As an older engine: every module with a feature it does not know fails to validate.
      const view = await openPage(browser, url, { before: () => { WebAssembly.validate = () => false; } });
      assert.match(await waitFor(view, () => messageShown(view), 'the message'), /too old for the game/);
      assert.equal(await view.page.evaluate(() => typeof window.Module), 'undefined', 'no game was loaded');
    } finally {
      await close();
    }
  });

  test('without storage says that progress lasts only while the page is open, and plays', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url, {
        before: () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); },
      });
      assert.match(await waitFor(view, () => noticeShown(view), 'the notice'), /keeps no data/);
      await reachMenu(view);
      await consent(view);
      await tapWidget(view, 'SettingsButton');
      await waitRead(view, 'active #SettingsPopup', 'true');
    } finally {
      await close();
    }
  });

  test('with its storage full tells the player once, and the game runs on', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url, {
        before: () => {
          IDBObjectStore.prototype.put = function full() {
            throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
          };
        },
      });
      await reachMenu(view);
      assert.match(await waitFor(view, () => noticeShown(view), 'the notice'), /could not be saved/);
      await view.page.click('#notice button');
      assert.equal(await noticeShown(view), null);
      await consent(view);
      await tapWidget(view, 'SettingsButton');
      const writes = await view.page.evaluate(() => window.drive.writes);
      await tapWidget(view, 'MusicUpButton');
      await waitFor(view, () => view.page.evaluate((w) => window.drive.writes > w, writes), 'another commit');
      await sleep(500);
      assert.equal(await noticeShown(view), null, 'said once');
      await waitRead(view, 'active #SettingsPopup', 'true');
    } finally {
      await close();
    }
  });
});

describe('the phone', () => {
  test('held upright is asked to turn, and the game stands until it is turned', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, url, { width: 720, height: 1280 });
      await view.page.setViewport({ width: 720, height: 1280, hasTouch: true, isMobile: true, isLandscape: false });
      await waitFor(view, () => view.page.evaluate(() => window.drive.readyAt !== null), 'the game');
      const prompt = () => view.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display);
      await waitFor(view, async () => (await prompt()) !== 'none', 'the prompt');
      assert.match(await view.page.evaluate(() => document.getElementById('turn').textContent), /Turn your phone/);
      await sleep(300);
      await view.page.evaluate(() => window.drive.frames(true));
      await sleep(500);
      assert.equal((await view.page.evaluate(() => window.drive.frames())).frames, 0, 'no frame while upright');
      await view.page.setViewport({ width: 1280, height: 720, hasTouch: true, isMobile: true, isLandscape: true });
      await waitFor(view, async () => (await prompt()) === 'none', 'the prompt gone');
      await waitFor(view, async () => (await view.page.evaluate(() => window.drive.frames())).frames > 10, 'frames again');
    } finally {
      await close();
    }
  });

  test('hiding the page sends the game to the background, which saves, and the copy follows', async () => {
    const { browser, close } = await openBrowser();
    try {
      const view = await openPage(browser, `${url}?trace`);
      await reachMenu(view);
      await consent(view);
      await tapWidget(view, 'SettingsButton');
      await tapWidget(view, 'MusicDownButton');
      await view.page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await waitFor(view, () => view.log.some((line) => line.includes('> window: background')), 'the background');
      await waitFor(view, () => view.page.evaluate(() => window.drive.saved === window.drive.writes), 'the copy');
      const music = await read(view, 'store float musicSnd');
      await view.page.reload();
      await reachMenu(view);
      assert.equal(await read(view, 'store float musicSnd'), music);
    } finally {
      await close();
    }
  });
});
