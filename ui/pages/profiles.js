// "Профили": the sets of enabled mods as cards, switched in one click; create, rename, duplicate, delete.
import { h, icon, toggle, menuFor, confirmDialog, promptDialog, t, plural, put, fill } from '../ui.js';

export function mount(ctx) {
  const { content, toolbar, store, call } = ctx;
  let signature = null;

  async function create() {
    const sw = toggle(false, null, { label: t('Скопировать текущий набор') });
    const r = await promptDialog({
      title: t('Новый профиль'),
      placeholder: t('Например, «Рейтинг»'),
      ok: t('Создать'),
      extra: {
        el: h('label', { class: 'prompt-extra' }, sw, h('span', null, t('Начать с текущего набора модов'))),
        get: () => sw.classList.contains('on'),
      },
    });
    if (!r) return;
    call('createProfile', r.value, r.extra ? (store.view?.activeProfile ?? null) : null);
  }

  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Профили')),
      h('div', { class: 'tb-sub' }, t('Наборы модов, которые переключаются в один клик')),
    ),
    h('div', { class: 'spacer' }),
    h(
      'button',
      { class: 'btn primary no-drag', type: 'button', onclick: create },
      icon('plus', 16),
      t('Новый профиль'),
    ),
  );
  const grid = h('div', { class: 'profile-grid' });
  put(
    content,
    grid,
    h(
      'div',
      { class: 'card explain' },
      icon('profiles', 22),
      h(
        'div',
        null,
        h('b', null, t('Как это работает')),
        h(
          'p',
          null,
          t(
            'Профиль помнит, какие моды включены. Например: «Всё красиво» — со всеми скинами, «Рейтинг» — только HUD и шейдер. ',
          ) +
            t(
              'Переключил профиль — программа сама поменяет файлы в игре. Порядок модов (кто главнее) общий для всех профилей.',
            ),
        ),
      ),
    ),
  );

  function redraw() {
    const v = store.view;
    if (!v) return;
    const sig = JSON.stringify([
      v.profiles || [],
      v.activeProfile,
      (v.mods || []).filter((m) => m.enabled).map((m) => m.name),
    ]);
    if (sig === signature) return;
    signature = sig;
    fill(
      grid,
      ...(v.profiles || []).map((p) => profileCard(p, v, ctx)),
      h(
        'button',
        { class: 'pcard add', type: 'button', onclick: create },
        icon('plus', 30),
        h('span', null, t('Новый профиль')),
      ),
    );
  }

  const unsubscribe = store.subscribe(redraw);
  redraw();
  return { destroy: unsubscribe };
}

// A click inside a card that must not also reach the card.
const stop = (fn) => (e) => {
  e.stopPropagation();
  fn(e);
};

// The "more" button of a user's profile: rename, duplicate, delete.
function cardMenu(p, call) {
  const more = h('button', { class: 'icon-btn small', type: 'button', title: t('Действия') }, icon('more', 16));
  more.addEventListener(
    'click',
    stop(() =>
      menuFor(more, [
        {
          label: t('Переименовать'),
          icon: 'pencil',
          onClick: async () => {
            const r = await promptDialog({ title: t('Название профиля'), value: p.name, ok: t('Сохранить') });
            if (r) call('renameProfile', p.id, r.value);
          },
        },
        {
          label: t('Дублировать'),
          icon: 'copy',
          onClick: () => call('createProfile', t('{0} (копия)', p.name), p.id),
        },
        'sep',
        {
          label: t('Удалить'),
          icon: 'trash',
          danger: true,
          onClick: async () => {
            const ok = await confirmDialog({
              title: t('Удалить профиль «{0}»?', p.name),
              text: t('Моды останутся в библиотеке.'),
              ok: t('Удалить'),
              danger: true,
            });
            if (ok) call('deleteProfile', p.id);
          },
        },
      ]),
    ),
  );
  return more;
}

// What a user's profile holds: the first enabled mods of the active one, a hint on the others.
function cardPreview(p, v, active) {
  if (active) {
    const on = (v.mods || []).filter((m) => m.enabled);
    const shown = on.slice(0, 6);
    const rest = (v.totals?.enabled || 0) - shown.length;
    return h(
      'div',
      { class: 'pcard-preview' },
      shown.length
        ? [
            ...shown.map((m) => h('span', { class: 'chip static small', title: m.name }, m.name)),
            rest > 0 ? h('span', { class: 'chip static small muted' }, '+' + rest) : null,
          ]
        : h('span', { class: 'muted' }, t('Пока ни одного мода')),
    );
  }
  return h('div', { class: 'pcard-preview muted' }, t('Включи профиль, чтобы увидеть и изменить набор'));
}

// One profile's card: switched by its button or a double click; the built-in one has no menu.
function profileCard(p, v, { call, navigate }) {
  const active = p.id === v.activeProfile;
  const foot = active
    ? [
        h('span', { class: 'pill ok' }, icon('check', 12), t('Активен')),
        !p.builtin
          ? h(
              'button',
              { class: 'btn small ghost', type: 'button', onclick: stop(() => navigate('mods')) },
              t('Изменить набор'),
            )
          : null,
      ]
    : [
        h(
          'button',
          { class: 'btn small', type: 'button', onclick: stop(() => call('activateProfile', p.id)) },
          t('Включить'),
        ),
      ];
  const el = h(
    'div',
    {
      class: 'pcard profile-card' + (active ? ' active' : '') + (p.builtin ? ' builtin' : ''),
      dataset: { id: p.id },
    },
    h(
      'div',
      { class: 'pcard-top' },
      h('span', { class: 'pcard-icon' + (p.builtin ? ' muted' : '') }, icon(p.builtin ? 'shield' : 'layers', 20)),
      p.builtin ? null : cardMenu(p, call),
    ),
    h('div', { class: 'pcard-name' }, p.name),
    h(
      'div',
      { class: 'pcard-desc muted' },
      p.builtin
        ? t('Все моды выключены. Для турниров, стримов или если в игре что-то сломалось.')
        : plural(p.count || 0, 'мод включён', 'мода включено', 'модов включено'),
    ),
    p.builtin ? null : cardPreview(p, v, active),
    h('div', { class: 'pcard-foot' }, foot),
  );
  el.addEventListener('dblclick', () => {
    if (!active) call('activateProfile', p.id);
  });
  return el;
}
