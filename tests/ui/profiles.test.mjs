// The profiles page against the fake back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness } from './support/fake.mjs';
import { view, mod } from './support/views.mjs';

let h;
before(async () => {
  h = await harness();
});
after(() => h.close());

const profiles = [
  { id: 'clean', name: 'Чистая Dota', builtin: true, count: 0 },
  { id: 'main', name: 'Основной', builtin: false, count: 9 },
  { id: 'rank', name: 'Рейтинг', builtin: false, count: 2 },
];
const nine = Array.from({ length: 10 }, (_, i) => mod({ id: 'm' + i, name: 'Мод ' + i, enabled: i < 9, index: i }));

async function page(over = {}, handlers = {}) {
  const fake = await h.open({ view: view({ mods: nine, profiles, activeProfile: 'main', ...over }), handlers });
  await fake.page.waitForSelector('.nav-item.active', { state: 'attached' });
  await fake.page.evaluate(() => window.__nav('profiles'));
  await fake.page.waitForSelector('.pcard');
  return fake;
}

const cards = (fake) =>
  fake.page.evaluate(() =>
    [...document.querySelectorAll('.pcard:not(.add)')].map((c) => ({
      cls: c.className,
      name: c.querySelector('.pcard-name').textContent,
      desc: c.querySelector('.pcard-desc').textContent,
      more: !!c.querySelector('.pcard-top .icon-btn'),
      preview: c.querySelector('.pcard-preview')
        ? [...c.querySelectorAll('.pcard-preview .chip')].map((x) => x.textContent).join(',') ||
          c.querySelector('.pcard-preview').textContent
        : null,
      foot: c.querySelector('.pcard-foot').textContent,
    })),
  );

test('cards: the built-in one is bare, the active one previews its set', async () => {
  const fake = await page();
  assert.deepEqual(await cards(fake), [
    {
      cls: 'pcard profile-card builtin',
      name: 'Чистая Dota',
      desc: 'Все моды выключены. Для турниров, стримов или если в игре что-то сломалось.',
      more: false,
      preview: null,
      foot: 'Включить',
    },
    {
      cls: 'pcard profile-card active',
      name: 'Основной',
      desc: '9 модов включено',
      more: true,
      preview: 'Мод 0,Мод 1,Мод 2,Мод 3,Мод 4,Мод 5,+3',
      foot: 'АктивенИзменить набор',
    },
    {
      cls: 'pcard profile-card',
      name: 'Рейтинг',
      desc: '2 мода включено',
      more: true,
      preview: 'Включи профиль, чтобы увидеть и изменить набор',
      foot: 'Включить',
    },
  ]);
  const clean = await page({
    activeProfile: 'clean',
    mods: nine.map((m) => ({ ...m, enabled: false })),
    totals: { enabled: 0 },
  });
  const c = (await cards(clean))[0];
  assert.deepEqual([c.cls, c.more, c.preview, c.foot], ['pcard profile-card active builtin', false, null, 'Активен']);
});

test('switching: the button and a double click on another card; the active card sends nothing', async () => {
  const fake = await page();
  await fake.page.click('.pcard[data-id="rank"] .pcard-foot .btn');
  await fake.page.dblclick('.pcard[data-id="clean"] .pcard-name');
  await fake.page.dblclick('.pcard[data-id="main"] .pcard-name');
  assert.deepEqual(fake.callsOf('activateProfile'), [['rank'], ['clean']]);
});

test('rename, duplicate and delete from the card menu', async () => {
  const fake = await page();
  const { page: p } = fake;
  await p.click('.pcard[data-id="rank"] .pcard-top .icon-btn');
  await p.click('.menu-item >> text=Переименовать');
  assert.equal(await p.inputValue('.sheet input.field'), 'Рейтинг');
  await p.fill('.sheet input.field', '   ');
  await p.evaluate(() => {
    window.shook = false;
    const f = document.querySelector('.sheet input.field');
    new MutationObserver(() => {
      if (f.classList.contains('shake')) window.shook = true;
    }).observe(f, { attributes: true });
  });
  await p.click('.sheet .btn.primary');
  assert.equal(await p.evaluate(() => window.shook), true, 'a blank name shakes');
  await p.fill('.sheet input.field', ' Турниры ');
  await p.click('.sheet .btn.primary');
  await p.click('.pcard[data-id="rank"] .pcard-top .icon-btn');
  await p.click('.menu-item >> text=Дублировать');
  await p.click('.pcard[data-id="rank"] .pcard-top .icon-btn');
  await p.click('.menu-item >> text=Удалить');
  assert.equal(await p.textContent('.sheet h3'), 'Удалить профиль «Рейтинг»?');
  await p.click('.sheet .btn.danger');
  await fake.until((f) => f.callsOf('deleteProfile').length === 1);
  assert.deepEqual(
    fake.calls.filter((c) => /Profile$/.test(c.method)).map((c) => [c.method, c.args]),
    [
      ['renameProfile', ['rank', 'Турниры']],
      ['createProfile', ['Рейтинг (копия)', 'rank']],
      ['deleteProfile', ['rank']],
    ],
  );
});

test('creating: empty or from the current set', async () => {
  const fake = await page();
  const { page: p } = fake;
  for (const copy of [false, true]) {
    await p.click('.toolbar .btn.primary');
    await p.fill('.sheet input.field', ' Стрим ');
    if (copy) await p.click('.sheet .switch');
    await p.click('.sheet .btn.primary');
    await p.waitForFunction(() => !document.querySelector('.overlay.show'));
  }
  await p.click('.pcard.add');
  await p.keyboard.press('Escape');
  assert.deepEqual(fake.callsOf('createProfile'), [
    ['Стрим', null],
    ['Стрим', 'main'],
  ]);
});

test('a view that changes nothing the page shows keeps the grid', async () => {
  const fake = await page();
  await fake.page.evaluate(() => {
    document.querySelector('.pcard').dataset.mark = '1';
  });
  await fake.setView(
    view({
      mods: nine,
      profiles,
      activeProfile: 'main',
      status: { running: true },
      update: { status: 'ready', version: '9' },
    }),
  );
  assert.equal(await fake.page.evaluate(() => document.querySelector('.pcard').dataset.mark), '1');
  await fake.setView(
    view({ mods: nine.map((m, i) => (i === 0 ? { ...m, name: 'Другое имя' } : m)), profiles, activeProfile: 'main' }),
  );
  assert.equal(await fake.page.evaluate(() => document.querySelector('.pcard').dataset.mark ?? null), null);
});
