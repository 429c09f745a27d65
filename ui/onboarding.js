// First start in three steps: find the game, connect the mods, go to the wardrobe. Shown once; however the
// sheet closes, `onboarded` is stored, once.
import { h, icon, sheet, toggle, t, fill } from './ui.js';

const btn = (label, onClick, { ico, cls = '' } = {}) =>
  h('button', { class: ('btn ' + cls).trim(), type: 'button', onclick: onClick }, ico ? icon(ico, 16) : null, label);

function check(good, tone, ico, title, line) {
  return h(
    'div',
    { class: 'ob-check ' + (good ? 'ok' : tone) },
    icon(good ? 'checkCircle' : ico, 22),
    h('div', null, h('b', null, title), h('div', { class: 'ob-check-line' }, line)),
  );
}

export const STEPS = [
  // find
  (v, { call }) => {
    const found = !!v.status?.found;
    return {
      title: t('Где Dota 2?'),
      text: t('Программа ставит моды в папку игры. Обычно она находится сама — проверь, что ниже всё верно.'),
      body: [
        check(
          found,
          'bad',
          'search',
          found ? t('Dota 2 найдена') : t('Dota 2 пока не найдена'),
          h(
            'span',
            { class: 'mono' },
            v.settings?.gameDir || t('Steam → Dota 2 → Управление → Просмотреть локальные файлы'),
          ),
        ),
        h(
          'div',
          { class: 'ob-actions' },
          found ? null : btn(t('Найти'), () => call('autoFindGameDir'), { ico: 'search' }),
          btn(found ? t('Изменить…') : t('Указать папку…'), () => call('pickGameDir')),
        ),
      ],
      next: found,
    };
  },
  // connect
  (v, { call }) => {
    const s = v.status || {};
    const needed = s.mount === 'language' && s.launch ? s.launch.required : null;
    const ok = !needed || !!s.connected || !!s.launch?.ok;
    return {
      title: t('Подключить моды'),
      text: t(
        'Моды подключаются через язык игры: файлы Valve не меняются, VAC не ругается. Для этого в Steam нужен параметр запуска.',
      ),
      body: [
        check(
          ok,
          'warn',
          'wand',
          ok ? t('Параметр запуска на месте') : t('Нужен параметр {0}', needed),
          ok
            ? t('Можно запускать Dota прямо из программы.')
            : t('Программа сама запишет его в настройки Steam. Если Steam открыт — он закроется и откроется снова.'),
        ),
        ok
          ? null
          : h(
              'div',
              { class: 'ob-actions' },
              btn(t('Прописать сам'), () => call('setLaunchOption'), { ico: 'wand', cls: 'primary' }),
            ),
      ],
      next: true,
      nextLabel: ok ? t('Дальше') : t('Сделаю потом'),
      skip: !ok,
    };
  },
  // start
  (v, { call, navigate, close }) => ({
    title: t('Готово!'),
    text: t('Надевай моды в гардеробе, а кнопка «Запустить Dota» внизу слева подключит их к игре.'),
    body: [
      h(
        'button',
        {
          class: 'ob-start',
          type: 'button',
          onclick: () => {
            close();
            navigate('wardrobe');
          },
        },
        icon('wardrobe', 26),
        h(
          'div',
          null,
          h('b', null, t('Открыть гардероб')),
          h('div', { class: 'muted' }, t('Скины героев, ландшафты, HUD, звуки — больше 1500 модов')),
        ),
        icon('chevronRight', 18),
      ),
      h(
        'div',
        { class: 'set-row' },
        h(
          'div',
          { class: 'set-text' },
          h('div', { class: 'set-title' }, t('Анонимная статистика')),
          h(
            'div',
            { class: 'set-desc' },
            t(
              'При проверке обновлений программа отправляет случайный номер установки и версию — так видно, сколько людей ей пользуется. Ничего больше. Можно выключить в настройках.',
            ),
          ),
        ),
        h(
          'div',
          { class: 'set-control' },
          toggle(v.settings?.usageStats !== false, (on) => call('updateSettings', { usageStats: on }), {
            label: t('Анонимная статистика'),
          }),
        ),
      ),
    ],
    next: true,
    nextLabel: t('Начать'),
  }),
];

export function maybeOnboard({ store, call, navigate }) {
  const v = store.view;
  if (!v || v.settings?.onboarded) return null;
  if ((v.totals?.mods || 0) > 0 && v.status?.found) {
    call('updateSettings', { onboarded: true });
    return null;
  }
  let step = 0,
    done = false,
    off = null,
    s = null;
  const dots = h('div', { class: 'ob-dots' });
  const body = h('div', { class: 'ob-body' });
  const foot = h('div', { class: 'ob-foot' });
  const close = () => s.close();
  const go = (n) => {
    step = Math.max(0, Math.min(STEPS.length - 1, n));
    render();
  };

  function render() {
    if (done) return;
    const view = store.view || v;
    const st = STEPS[step](view, { call, navigate, close });
    fill(dots, ...STEPS.map((_, i) => h('span', { class: 'ob-dot' + (i === step ? ' on' : i < step ? ' past' : '') })));
    fill(
      body,
      h('h2', { class: 'ob-title' }, st.title),
      h('p', { class: 'ob-text' }, st.text),
      ...st.body.filter(Boolean),
    );
    const next = h(
      'button',
      {
        class: 'btn primary ob-next',
        type: 'button',
        disabled: st.next === false,
        onclick: () => (step === STEPS.length - 1 ? close() : go(step + 1)),
      },
      st.nextLabel || t('Дальше'),
      icon('chevronRight', 14),
    );
    fill(
      foot,
      step > 0 ? btn(t('Назад'), () => go(step - 1), { cls: 'ghost ob-back' }) : h('span'),
      h('div', { class: 'spacer' }),
      st.skip ? btn(t('Пропустить'), () => go(step + 1), { cls: 'ghost ob-skip' }) : null,
      next,
    );
  }

  s = sheet(
    h(
      'div',
      { class: 'onboarding' },
      h(
        'div',
        { class: 'ob-top' },
        h('img', { class: 'ob-logo', src: 'assets/icon.png', alt: '', draggable: 'false' }),
        h(
          'div',
          null,
          h('div', { class: 'ob-hello muted' }, t('Добро пожаловать')),
          h('b', { class: 'ob-name' }, 'Zelvora'),
        ),
        h('div', { class: 'spacer' }),
        dots,
      ),
      body,
      foot,
    ),
    {
      wide: true,
      onClose: () => {
        if (done) return;
        done = true;
        off?.();
        call('updateSettings', { onboarded: true });
      },
    },
  );
  off = store.subscribe(render);
  render();
  return s;
}

// The frame's entry point.
export const start = maybeOnboard;
