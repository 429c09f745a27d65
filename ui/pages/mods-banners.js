// The mods page's banners, most urgent first: the game's state (missing, running, the launch option),
// a failed apply, mods that do not fit, mods a game update may have broken, the program's update,
// mods with a newer version.
import { h, icon, fill, toast, t, plural } from '../ui.js';

function banner(tone, ic, title, text, actions = []) {
  return h(
    'div',
    { class: `banner ${tone}` },
    h('div', { class: 'banner-icon' }, icon(ic, 18)),
    h(
      'div',
      { class: 'banner-text' },
      h('div', { class: 'banner-title' }, title),
      text ? h('div', { class: 'banner-sub' }, text) : null,
    ),
    actions.length
      ? h(
          'div',
          { class: 'banner-actions' },
          actions.map(([label, fn, primary]) =>
            h('button', { class: primary ? 'btn small primary' : 'btn small', type: 'button', onclick: fn }, label),
          ),
        )
      : null,
  );
}

// The first that applies of the game's states.
function gameBanner(s, enabled, call) {
  if (s.found === false) {
    return banner('bad', 'warning', t('Dota 2 не найдена'), t('Укажи папку игры — без неё моды некуда ставить.'), [
      [t('Указать папку'), () => call('pickGameDir')],
    ]);
  }
  if (s.running && s.pending) {
    return banner(
      'warn',
      'info',
      t('Dota запущена'),
      t('Изменения сохранены и применятся сами, как только ты закроешь игру.'),
    );
  }
  if (s.mount === 'language' && s.connected === false && s.launch) {
    const req = s.launch.required ?? '';
    // A line never ends on an option's leading hyphen: a word joiner holds it to the word after it
    // (the sentence has no other hyphens).
    const whole = (text) => String(text).replace(/-/g, '-\u2060');
    const first = whole(
      s.launch.given
        ? t(
            'Сейчас в Steam стоит «-language {0}» — замени его на «{1}». Steam → Dota 2 → Свойства → Параметры запуска.',
            s.launch.given,
            req,
          )
        : t(
            'Добавь «{0}» в Steam → Dota 2 → Свойства → Параметры запуска. Моды подключаются через язык игры — файлы Valve не меняются, VAC не ругается.',
            req,
          ),
    );
    return banner(
      'info',
      'info',
      t('Последний шаг: параметр запуска'),
      first +
        ' ' +
        t('Или нажми «Прописать сам» — программа сделает это за тебя (Steam перезапустится на пару секунд).'),
      [
        [t('Прописать сам'), () => call('setLaunchOption'), true],
        [
          t('Скопировать'),
          async () => {
            await call('copyText', req);
            toast(t('Скопировано: {0}', req), 'success');
          },
        ],
      ],
    );
  }
  if (s.running && enabled && s.connected === false) {
    return banner(
      'warn',
      'warning',
      t('В этой игре моды не подключены'),
      t('Закрой Dota и запусти её кнопкой «Запустить Dota» слева.'),
    );
  }
  return null;
}

// `problemsShown`: the list shows the problems filter already, so its banner would only repeat it.
export function drawBanners(box, v, { call, problemsShown, showProblems }) {
  const s = v.status || {};
  const mods = v.mods || [];
  const names = (list) => list.map((m) => m.name).join(', ');
  const out = [gameBanner(s, v.totals?.enabled || 0, call)];
  if (s.error && s.found !== false)
    out.push(
      banner('bad', 'warning', t('Не получилось применить'), String(s.error), [
        [t('Повторить'), () => call('repairNow')],
      ]),
    );
  const overflow = mods.filter((m) => m.overflow);
  if (overflow.length)
    out.push(
      banner(
        'bad',
        'warning',
        t('Слишком много модов'),
        t('Dota подключает максимум 98 VPK-файлов. Не поместились: {0}. Выключи лишние.', names(overflow)),
      ),
    );
  const sick = mods.filter((m) => m.health);
  if (sick.length && !problemsShown) {
    out.push(
      banner('warn', 'pulse', t('Моды могли сломаться после обновления Dota'), names(sick), [
        [t('Показать'), () => showProblems()],
      ]),
    );
  }
  if (v.update?.status === 'ready') {
    out.push(
      banner(
        'info',
        'update',
        t('Готово обновление Zelvora {0}', v.update.version),
        t('Программа перезапустится за пару секунд, моды и настройки останутся.'),
        [[t('Перезапустить'), () => call('updateInstall')]],
      ),
    );
  }
  const updatable = mods.filter((m) => m.updatable);
  if (updatable.length) {
    out.push(
      banner(
        'info',
        'sparkles',
        plural(updatable.length, 'обновление мода', 'обновления модов', 'обновлений модов'),
        names(updatable),
        [
          [
            t('Обновить'),
            async () => {
              for (const m of updatable) await call('updateMod', m.id);
            },
          ],
        ],
      ),
    );
  }
  fill(box, out);
}
