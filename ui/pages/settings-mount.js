// How mods reach the game, on the settings page: the method's control and, for the language way, the
// game language, the Steam launch option and the English text rebuilt from the game's own files.
import { h, icon, segmented, toast, t, put, fill } from '../ui.js';
import { btn, row, lineRow } from './settings-rows.js';

// Tone and text of the launch-option line.
export function launchState(L) {
  if (!L) return ['warn', t('Проверяю…')];
  const tone = L.ok ? 'ok' : 'warn';
  if (L.ok && L.viaSteam)
    return [tone, t('Язык Dota в Steam — {0}, всё подходит', String(L.required || '').split(' ')[1] || '')];
  if (L.ok) return [tone, t('Стоит {0} — всё подходит', L.required)];
  if (L.given) return [tone, t('Сейчас стоит -language {0} — замени на {1}', L.given, L.required)];
  return [tone, t('Добавь {0}', L.required)];
}

function launchRow(call, L) {
  const [tone, text] = launchState(L);
  const required = L?.required ?? '';
  const write = L?.ok
    ? null
    : btn(t('Прописать сам'), () => call('setLaunchOption'), {
        ico: 'wand',
        primary: true,
        title: t(
          'Программа сама запишет параметр в настройки Steam. Если Steam открыт — он закроется и откроется снова.',
        ),
      });
  const copy = btn(
    L ? required : t('Скопировать'),
    async () => {
      await call('copyText', required);
      toast(t('Скопировано — вставь в Steam → Dota 2 → Свойства → Параметры запуска'), 'success');
    },
    { ico: 'copy' },
  );
  const recheck = h(
    'button',
    { class: 'icon-btn small', type: 'button', title: t('Проверить ещё раз'), onclick: () => call('recheckLaunch') },
    icon('refresh', 14),
  );
  const el = lineRow(
    t('Параметр запуска Steam'),
    h('div', { class: 'set-status' }, h('span', { class: 'dot ' + tone }), h('span', null, text)),
    [write, copy, recheck],
  );
  el.classList.add('launch-row');
  return el;
}

// The method's row; the language rows follow it while the language way is chosen. The game's
// languages are asked for once.
export function mountMethod({ call, store, set }) {
  const el = row(t('Как подключать моды'), '');
  let control = null,
    langRows = [],
    gameLangList = null,
    languages = null;

  function fillLanguages() {
    if (!gameLangList || !Array.isArray(languages)) return;
    fill(
      gameLangList,
      languages.map((l) =>
        h('option', { value: l.id }, l.id === 'english' ? t('English (через голландский)') : l.label),
      ),
    );
  }

  call('languages').then((list) => {
    languages = Array.isArray(list) ? list : [];
    fillLanguages();
    const gl = store.view?.settings?.gameLang || 'english';
    if (gameLangList && store.view) gameLangList.value = gl;
  });

  function render(v) {
    const s = v.settings || {};
    const method = s.mount === 'gameinfo' ? 'gameinfo' : 'language';
    if (!control) {
      control = segmented(
        [
          { value: 'language', label: t('Через язык игры') },
          { value: 'gameinfo', label: t('Через gameinfo') },
        ],
        method,
        (m) => set('mount', m),
      );
      put(el.querySelector('.set-control'), control);
    }
    el.desc.textContent =
      method === 'language'
        ? t('Безопасно: моды кладутся в папку языка игры, файлы Valve не меняются — ошибок VAC из-за модов нет.')
        : t(
            'Старый способ: строка в gameinfo.gi. Может вызывать ошибку VAC при поиске матча — лучше «Через язык игры».',
          );
    for (const r of langRows) r.remove();
    langRows = [];
    if (method === 'gameinfo') return;
    if (!gameLangList) {
      gameLangList = h('select', { class: 'select' });
      gameLangList.addEventListener('change', () => set('gameLang', gameLangList.value));
      fillLanguages();
    }
    const gameLang = s.gameLang || 'english';
    if (gameLangList.value !== gameLang) gameLangList.value = gameLang;
    langRows.push(
      row(t('Язык игры'), t('Моды кладутся в папку этого языка'), gameLangList),
      launchRow(call, v.status?.launch || null),
    );
    if (gameLang === 'english') {
      const files = v.status?.englishFix?.files;
      langRows.push(
        row(
          t('Английский текст'),
          v.status?.englishFix
            ? t(
                'Игра запускается «на голландском», но тексты — английские из твоей же Dota ({0} файлов). После патчей Dota пересобирается сама.',
                files ?? 0,
              )
            : t('Соберётся из файлов твоей Dota при первом применении модов.'),
          btn(t('Пересобрать'), () => call('repairNow'), { ico: 'refresh' }),
        ),
      );
    }
    el.after(...langRows);
  }

  return { el, render };
}
