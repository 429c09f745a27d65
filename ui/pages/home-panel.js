// The home page's status panel: where things stand, the launch button and four figures of the library.
import { h, icon, fmtSize, launchOnClick, t, fill } from '../ui.js';

// The panel's tone, title and text; the first rule that holds wins.
export function panelOf(view) {
  const s = view?.status || {};
  if (s.found === false) {
    return {
      tone: 'bad',
      title: t('Dota 2 не найдена'),
      text: t('Укажи папку игры в настройках — программа подскажет, где она обычно лежит.'),
    };
  }
  if (s.running) {
    return {
      tone: 'ok',
      title: t('Dota запущена'),
      text: s.pending ? t('Изменения применятся после выхода из игры.') : t('Удачной игры!'),
    };
  }
  if (s.error) return { tone: 'bad', title: t('Нужна помощь'), text: String(s.error) };
  if (s.mount === 'language' && s.connected === false) {
    return {
      tone: 'warn',
      title: t('Последний шаг'),
      text: t(
        'Нужен параметр запуска Steam {0} — открой «Мои моды», там кнопка «Прописать сам».',
        s.launch ? (s.launch.required ?? '') : '',
      ),
    };
  }
  if (!view?.totals?.enabled)
    return { tone: 'idle', title: t('Чистая Dota'), text: t('Все моды выключены. Надень что-нибудь в гардеробе.') };
  return { tone: 'ok', title: t('Моды подключены'), text: t('Всё готово — можно играть.') };
}

function drawFigures(figures, v) {
  const totals = v.totals || {};
  const profile = (v.profiles || []).find((p) => p.id === v.activeProfile);
  const figure = (ico, value, label) =>
    h(
      'div',
      { class: 'home-figure' },
      icon(ico, 18),
      h('b', { class: 'home-figure-value' }, value),
      h('span', { class: 'home-figure-label' }, label),
    );
  fill(
    figures,
    figure('mods', `${totals.enabled || 0}/${totals.mods || 0}`, t('модов включено')),
    figure('profiles', profile ? String(profile.name ?? '') : '—', t('профиль')),
    figure('disk', fmtSize(totals.size), t('в библиотеке')),
    figure('layers', String(totals.conflicts || 0), t('конфликтов')),
  );
}

export function statusPanel({ call, navigate }) {
  const eyebrow = h('div', { class: 'home-eyebrow' });
  const title = h('h2', { class: 'home-title' });
  const text = h('p', { class: 'home-text' });
  const launchLabel = h('span', { class: 'launch-label' });
  const launch = launchOnClick(
    h('button', { class: 'launch home-launch', type: 'button' }, icon('play', 18), launchLabel),
    () => call('launchDota'),
  );
  const figures = h('div', { class: 'home-figures' });
  const el = h(
    'div',
    { class: 'card home-hero' },
    h(
      'div',
      { class: 'home-hero-main' },
      eyebrow,
      title,
      text,
      h(
        'div',
        { class: 'home-hero-actions' },
        launch,
        h(
          'button',
          { class: 'btn big', type: 'button', onclick: () => navigate('wardrobe') },
          icon('wardrobe', 18),
          t('Открыть гардероб'),
        ),
      ),
    ),
    figures,
  );

  function draw(v) {
    const p = panelOf(v);
    el.dataset.tone = p.tone;
    const small = 'Zelvora ' + (v.version ?? '');
    if (eyebrow.textContent !== small) eyebrow.textContent = small;
    if (title.textContent !== p.title) title.textContent = p.title;
    if (text.textContent !== p.text) text.textContent = p.text;
    const s = v.status || {};
    launch.disabled = s.found === false || !!s.running;
    const label = s.running ? t('Dota запущена') : t('Запустить Dota');
    if (launchLabel.textContent !== label) launchLabel.textContent = label;
    drawFigures(figures, v);
  }

  return { el, draw };
}
