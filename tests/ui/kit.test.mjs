// The component kit: element building, sizes, toasts and their timers, menus, sheets, dialogs,
// switches and the Escape order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

async function kit(opts = {}) {
  const fake = await h.open({ path: '/__test/kit.html', ...opts });
  await fake.page.waitForFunction(() => window.kitReady);
  return fake;
}

test('h skips empty values and flattens children; put, putFirst and fill keep its rules', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() => {
    const { h, put, putFirst, fill } = window.kit;
    const a = h('div', { disabled: false, title: null }, null, [['a'], 'b'], 0);
    const b = h('div', null, 'x');
    put(b, null, 'y', undefined, false, [['z']]);
    putFirst(b, null, 'w', [false, 'v']);
    const f = fill(h('div', null, 'old', h('i', null, 'older')), null, 'new', [undefined, 1]);
    const c = h('button', {
      class: 'btn',
      dataset: { id: '7' },
      hidden: true,
      onclick: () => {
        c.clicked = true;
      },
    });
    c.click();
    return {
      attrs: a.attributes.length,
      text: a.textContent,
      b: b.textContent,
      f: f.innerHTML,
      c: c.outerHTML,
      clicked: c.clicked,
    };
  });
  assert.deepEqual(r, {
    attrs: 0,
    text: 'ab0',
    b: 'wvxyz',
    f: 'new1',
    c: '<button class="btn" data-id="7" hidden=""></button>',
    clicked: true,
  });
});

test('markup from data is refused; data children stay text', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() => {
    const { h, markup } = window.kit;
    const evil = '<img src=x onerror="window.pwned=1">';
    const refused = [evil, { toString: () => evil }].map((v) => {
      try {
        h('div', { html: v });
        return 'accepted';
      } catch {
        return 'refused';
      }
    });
    let templated;
    try {
      markup`<b>${evil}</b>`;
      templated = 'accepted';
    } catch {
      templated = 'refused';
    }
    const own = h('div', { html: markup`<b>ok</b>` }).innerHTML;
    const text = h('div', null, evil);
    return { refused, templated, own, children: text.children.length, text: text.textContent };
  });
  assert.deepEqual(r, {
    refused: ['refused', 'refused'],
    templated: 'refused',
    own: '<b>ok</b>',
    children: 0,
    text: '<img src=x onerror="window.pwned=1">',
  });
});

test('fmtSize', async () => {
  const { page } = await kit();
  const K = 1024,
    M = K * K,
    G = M * K;
  const cases = [
    [0, '0 Б'],
    [undefined, '0 Б'],
    [null, '0 Б'],
    [1, '1 Б'],
    [1023, '1023 Б'],
    [1536, '2 КБ'],
    [5 * M, '5.0 МБ'],
    [9.96 * M, '10.0 МБ'],
    [15 * M, '15 МБ'],
    [3 * G, '3.00 ГБ'],
    [1.5 * G, '1.50 ГБ'],
  ];
  const got = await page.evaluate((c) => c.map(([n]) => window.kit.fmtSize(n)), cases);
  assert.deepEqual(
    got,
    cases.map(([, s]) => s),
  );
});

test('fmtSize and plural in English', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() => {
    const { initI18n, fmtSize, plural } = window.kit;
    initI18n('en', { '{0} МБ': '{0} MB', 'мод|мода|модов': 'mod|mods' });
    return [
      fmtSize(5 * 1024 * 1024),
      plural(1, 'мод', 'мода', 'модов'),
      plural(21, 'мод', 'мода', 'модов'),
      plural(2, 'файл', 'файла', 'файлов'),
    ];
  });
  assert.deepEqual(r, ['5.0 MB', '1 mod', '21 mods', '2 файла']);
});

test('toasts: at most four, errors stay 7 s, others 3.8 s, a click closes', async () => {
  const fake = await kit({ clock: true });
  const { page } = fake;
  await fake.pauseClock();
  const live = () => page.evaluate(() => [...document.querySelectorAll('.toast:not(.out)')].map((t) => t.textContent));
  await page.evaluate(() => {
    for (const [t, k] of [
      ['a', 'error'],
      ['b', 'info'],
      ['c', 'success'],
      ['d', 'info'],
      ['e', 'error'],
    ])
      window.kit.toast(t, k);
  });
  assert.deepEqual(await live(), ['b', 'c', 'd', 'e'], 'the fifth removes the oldest at once');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.toast')].map((t) => t.className)), [
    'toast info',
    'toast success',
    'toast info',
    'toast error',
  ]);
  await page.clock.runFor(3799);
  assert.deepEqual(await live(), ['b', 'c', 'd', 'e']);
  await page.clock.runFor(2);
  assert.deepEqual(await live(), ['e']);
  await page.clock.runFor(300);
  assert.equal(
    await page.evaluate(() => document.querySelectorAll('.toast').length),
    1,
    'closed toasts leave after 250 ms',
  );
  await page.clock.runFor(7000 - 3801 - 300 - 1);
  assert.deepEqual(await live(), ['e']);
  await page.clock.runFor(2);
  assert.deepEqual(await live(), []);
  await page.evaluate(() => window.kit.toast('f'));
  await page.click('.toast:not(.out)');
  assert.deepEqual(await live(), []);
});

test('toast kinds pick their icon; text from data stays text', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() => window.kit.toast('<b>x</b>', 'error').querySelector('.toast-text').innerHTML);
  assert.equal(r, '&lt;b&gt;x&lt;/b&gt;');
  // Several failures in one toast, one per line.
  const lines = await page.evaluate(() => {
    const text = window.kit.toast('a.vpk: не VPK\nb.zip: пустой', 'error').querySelector('.toast-text');
    const r = document.createRange();
    r.selectNodeContents(text);
    return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
  });
  assert.equal(lines, 2);
});

test('a menu opened near the corner stays 8 px inside the window', async () => {
  const { page } = await kit({ viewport: { width: 800, height: 600 } });
  const cases = [
    [790, 590],
    [10, 20],
    [500, 595],
  ];
  for (const [x, y] of cases) {
    const r = await page.evaluate(
      ([x, y]) => {
        const m = window.kit.menu(x, y, [
          { label: 'Открыть', icon: 'folder' },
          'sep',
          null,
          { label: 'Удалить', icon: 'trash', danger: true },
        ]);
        return {
          left: parseFloat(m.style.left),
          top: parseFloat(m.style.top),
          right: parseFloat(m.style.left) + m.offsetWidth,
          bottom: parseFloat(m.style.top) + m.offsetHeight,
          items: m.querySelectorAll('.menu-item').length,
          open: document.querySelectorAll('.menu').length,
        };
      },
      [x, y],
    );
    assert.equal(r.items, 2);
    assert.equal(r.open, 1, 'one menu at a time');
    assert.equal(r.left, Math.min(x, 800 - (r.right - r.left) - 8));
    assert.equal(r.top, Math.min(y, 600 - (r.bottom - r.top) - 8));
  }
});

test('a menu item closes the menu before its action; a press outside closes it', async () => {
  const { page } = await kit();
  await page.evaluate(() => {
    window.log = [];
    window.kit.menu(100, 100, [
      { label: 'A', onClick: () => window.log.push(document.querySelectorAll('.menu').length) },
      { label: 'B', disabled: true },
    ]);
  });
  await page.click('.menu-item >> nth=0');
  assert.deepEqual(await page.evaluate(() => window.log), [0]);
  await page.evaluate(() => window.kit.menu(100, 100, [{ label: 'A' }]));
  await page.mouse.click(600, 500);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.menu').length), 0);
});

test('Escape closes the menu first, then the topmost sheet; a popover closes on the same press', async () => {
  const { page } = await kit();
  const state = () =>
    page.evaluate(() => ({
      menus: document.querySelectorAll('.menu').length,
      sheets: document.querySelectorAll('.overlay:not(.hide)').length,
      popovers: document.querySelectorAll('.popover').length,
    }));
  await page.evaluate(() => {
    const { sheet, menu, h } = window.kit;
    window.closedLog = [];
    sheet(h('p', null, 'one'), { onClose: () => window.closedLog.push('one') });
    sheet(h('p', null, 'two'), { onClose: () => window.closedLog.push('two') });
    menu(50, 50, [{ label: 'x' }]);
  });
  assert.deepEqual(await state(), { menus: 1, sheets: 2, popovers: 0 });
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), { menus: 0, sheets: 2, popovers: 0 });
  await page.evaluate(() => window.kit.popover(document.querySelector('.sheet'), window.kit.h('div', null, 'pop')));
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), { menus: 0, sheets: 1, popovers: 0 });
  assert.deepEqual(await page.evaluate(() => window.closedLog), ['two']);
});

test('confirm answers once; prompt trims and refuses blanks', async () => {
  const { page } = await kit();
  const confirmed = await page.evaluate(async () => {
    const p = window.kit.confirmDialog({ title: 'Удалить?', danger: true, ok: 'Удалить' });
    document.querySelector('.sheet .btn.danger').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    return p;
  });
  assert.equal(confirmed, true);
  assert.equal(await page.evaluate(() => window.kit.topSheet()), null);
  assert.equal(
    await page.evaluate(async () => {
      const p = window.kit.confirmDialog({ title: 'Точно?' });
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      return p;
    }),
    false,
  );

  await page.evaluate(() => {
    window.answer = window.kit.promptDialog({ title: 'Имя', value: '' });
  });
  const field = page.locator('.sheet input.field');
  await field.fill('   ');
  await page.evaluate(() => {
    window.shook = false;
    const f = document.querySelector('.sheet input.field');
    new MutationObserver(() => {
      if (f.classList.contains('shake')) window.shook = true;
    }).observe(f, { attributes: true });
  });
  await field.press('Enter');
  assert.equal(await page.evaluate(() => window.shook), true, 'a blank answer shakes');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.overlay:not(.hide)').length), 1);
  await field.fill('  Рейтинг  ');
  await page.click('.sheet .btn.primary');
  assert.deepEqual(await page.evaluate(() => window.answer), { value: 'Рейтинг', extra: null });
});

test('a switch flips itself, does not reach the row, and a refusal puts it back', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() => {
    const { h, toggle, setToggle } = window.kit;
    const log = [];
    const sw = toggle(
      false,
      (on, el) => {
        log.push(on);
        setToggle(el, false);
      },
      { label: 'Вкл' },
    );
    const off = toggle(true, () => log.push('disabled'), { disabled: true });
    const row = h('div', { onclick: () => log.push('row') }, sw, off);
    document.body.append(row);
    sw.click();
    off.click();
    return {
      log,
      on: sw.classList.contains('on'),
      aria: sw.getAttribute('aria-checked'),
      role: sw.getAttribute('role'),
    };
  });
  assert.deepEqual(r, { log: [true], on: false, aria: 'false', role: 'switch' });
});

test('icons: known names draw, unknown names give an empty drawing of the size', async () => {
  const { page } = await kit();
  const r = await page.evaluate(() =>
    [
      ['mods', 18],
      ['nope', 24],
    ].map(([n, s]) => {
      const el = window.kit.icon(n, s);
      const svg = el.querySelector('svg');
      return [svg.getAttribute('width'), svg.childElementCount > 0, el.getAttribute('aria-hidden')];
    }),
  );
  assert.deepEqual(r, [
    ['18', true, 'true'],
    ['24', false, 'true'],
  ]);
});

test('thumbnails: letter on the category tint; a failed image keeps the letter', async () => {
  const { page } = await kit();
  const r = await page.evaluate(async () => {
    const { thumb } = window.kit;
    const a = thumb({ name: '  ёлка', category: 'music', image: '/nope.png' });
    const b = thumb({ name: '', category: 'unknown' });
    document.body.append(a, b);
    // The thumb drops its picture on the picture's error event, which comes before this listener's.
    const img = a.querySelector('img');
    if (img) await new Promise((res) => img.addEventListener('error', () => res(), { once: true }));
    return [
      a.textContent,
      !!a.querySelector('img'),
      a.style.background.includes('rgb(255, 55, 95)'),
      b.textContent,
      b.style.width,
    ];
  });
  assert.deepEqual(r, ['Ё', false, true, '?', '44px']);
});

test('Tab stays inside the topmost sheet, either way round, and closing gives the focus back', async () => {
  const { page } = await kit();
  const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  await page.evaluate(() => {
    const { sheet, h } = window.kit;
    const behind = h('button', { id: 'behind', type: 'button' }, 'behind');
    document.body.append(behind, h('button', { id: 'after', type: 'button' }, 'after'));
    behind.focus();
    window.s = sheet([
      h('input', { id: 'first' }),
      h('button', { id: 'off', type: 'button', disabled: true }, 'off'),
      h('button', { id: 'hidden', type: 'button', hidden: true }, 'hidden'),
      h('button', { id: 'last', type: 'button' }, 'last'),
    ]);
  });
  // From the page behind the Tab enters the sheet; then it goes round its two live controls only.
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab');
    seen.push(await focused());
  }
  assert.deepEqual(seen, ['first', 'last', 'first', 'last']);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'last');
  // A second sheet holds the keys; closing each gives the focus back to what had it.
  await page.evaluate(() => {
    const { sheet, h } = window.kit;
    window.s2 = sheet(h('button', { id: 'top', type: 'button' }, 'top'));
  });
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'top');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'top');
  await page.keyboard.press('Escape');
  assert.equal(await focused(), 'last');
  await page.keyboard.press('Escape');
  assert.equal(await focused(), 'behind');
  // With no sheet open the Tab moves on as usual.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'after');
});

// WebKitGTK names Shift+Tab "Unidentified" and tells it by its code alone; on the Russian layout a
// letter arrives as the layout's character. A dispatched event has no default action, so what moves
// the focus here is the sheet's own handling.
test('Shift+Tab as WebKitGTK sends it wraps inside the sheet and enters it from behind; Ctrl+Tab moves nothing', async () => {
  const { page } = await kit();
  const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  const send = (init) =>
    page.evaluate((i) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i });
      document.activeElement.dispatchEvent(e);
      return e.defaultPrevented;
    }, init);
  const shiftTab = { key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true };
  await page.evaluate(() => {
    const { sheet, h } = window.kit;
    const behind = h('button', { id: 'behind', type: 'button' }, 'behind');
    document.body.append(behind);
    behind.focus();
    window.s = sheet([h('input', { id: 'first' }), h('button', { id: 'last', type: 'button' }, 'last')]);
  });
  assert.equal(await send(shiftTab), true);
  assert.equal(await focused(), 'last', 'from the page behind it enters at the last control');
  await page.focus('#first');
  assert.equal(await send(shiftTab), true);
  assert.equal(await focused(), 'last', 'past the first it comes round to the last');
  assert.equal(await send({ key: 'Tab', code: 'Tab', keyCode: 9, ctrlKey: true }), false);
  assert.equal(await focused(), 'last', 'Ctrl+Tab');
  assert.equal(await send({ key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true, ctrlKey: true }), false);
  assert.equal(await focused(), 'last', 'Ctrl+Shift+Tab');
  assert.equal(await send({ key: 'Tab', code: 'Tab', keyCode: 9 }), true);
  assert.equal(await focused(), 'first', 'past the last it comes round to the first');
});

test('keyName: the key by its name, letters and digits by their Latin character whatever the layout', async () => {
  const { page } = await kit();
  const cases = [
    [{ key: 'Unidentified', code: 'Tab', shiftKey: true }, 'Tab'],
    [{ key: 'Tab', code: 'Tab' }, 'Tab'],
    [{ key: 'Escape', code: 'Escape', shiftKey: true }, 'Escape'],
    [{ key: 'ArrowUp', code: 'ArrowUp', altKey: true }, 'ArrowUp'],
    [{ key: 'Enter', code: 'NumpadEnter' }, 'Enter'],
    [{ key: 'Unidentified', code: 'NumpadEnter' }, 'Enter'],
    [{ key: ' ', code: 'Space', shiftKey: true }, ' '],
    [{ key: 'Unidentified', code: 'Space' }, ' '],
    [{ key: 'F', code: 'KeyF', ctrlKey: true, shiftKey: true }, 'f'],
    [{ key: 'а', code: 'KeyF', ctrlKey: true }, 'f'],
    [{ key: 'Я', code: 'KeyZ', ctrlKey: true, shiftKey: true }, 'z'],
    // A layout that moves the Latin letters keeps the letter the key shows.
    [{ key: 'z', code: 'KeyY', ctrlKey: true }, 'z'],
    [{ key: 'é', code: 'Digit2' }, '2'],
    [{ key: 'ю', code: 'Period' }, 'ю'],
    [{ key: 'Unidentified', code: '' }, 'Unidentified'],
    [{}, 'Unidentified'],
  ];
  const got = await page.evaluate(
    (all) => all.map(([init]) => window.kit.keyName(new KeyboardEvent('keydown', init))),
    cases,
  );
  assert.deepEqual(
    got.map((name, i) => [cases[i][0], name]),
    cases,
  );
});

test('a sheet taller than the window scrolls under its actions, which stay whole at its bottom edge', async () => {
  const { page } = await kit({ viewport: { width: 900, height: 500 } });
  await page.evaluate(() => {
    const { sheet, h } = window.kit;
    window.body = h('div', { style: { height: '900px' } }, 'body');
    window.box = h('div', null, window.body);
    sheet([window.box, h('div', { class: 'actions' }, h('button', { class: 'btn primary', type: 'button' }, 'OK'))]);
  });
  // Whether the sheet scrolls, how far its action row stands from its bottom edge, and whether the
  // button's middle is the button's: once the page has drawn what changed and the sheet stands still.
  const state = () =>
    page.evaluate(async () => {
      for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
      await Promise.all(document.getAnimations().map((a) => a.finished));
      const s = document.querySelector('.sheet');
      const row = s.querySelector('.actions');
      const b = row.querySelector('button').getBoundingClientRect();
      const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
      return [
        s.classList.contains('scrolls'),
        Math.round(s.getBoundingClientRect().bottom - row.getBoundingClientRect().bottom),
        hit?.textContent,
      ];
    });
  const steps = [
    ['opened taller than the window', () => {}, true],
    ['its content shrinks', () => (window.body.style.height = '100px'), false],
    [
      'its content is drawn anew, taller',
      () => window.kit.fill(window.box, window.kit.h('div', { style: { height: '700px' } })),
      true,
    ],
    ['the window grows', null, false],
  ];
  for (const [what, change, scrolls] of steps) {
    if (change) await page.evaluate(change);
    else await page.setViewportSize({ width: 900, height: 1000 });
    assert.deepEqual(await state(), [scrolls, 22, 'OK'], what);
  }
});
