// The home page's small cards: the favourites put aside in the wardrobe, and help.
import { h, icon, t, plural, fill } from '../ui.js';

export function favouritesCard({ navigate }) {
  const el = h('div', { class: 'card home-card home-favs' });
  const open = (label, action) =>
    h(
      'div',
      { class: 'home-card-actions' },
      h('button', { class: 'btn', type: 'button', onclick: () => navigate('wardrobe', action) }, label),
    );

  function draw(v) {
    const list = Array.isArray(v.settings?.favorites) ? v.settings.favorites : [];
    const head = h('div', { class: 'home-card-head' }, icon('heart', 18, 'fav'), h('h3', null, t('Избранное')));
    fill(
      el,
      head,
      list.length
        ? [
            h('p', { class: 'home-card-line' }, plural(list.length, 'мод отложен', 'мода отложено', 'модов отложено')),
            open(t('Открыть избранное'), 'fav'),
          ]
        : [
            h('p', { class: 'home-card-line' }, t('Нажми на сердечко у мода в гардеробе — он появится здесь.')),
            open(t('В гардероб'), 'home'),
          ],
    );
  }

  return { el, draw };
}

export function helpCard({ call, navigate }) {
  const report = h('button', { class: 'btn', type: 'button' }, icon('archive', 16), t('Отчёт для поддержки'));
  report.addEventListener('click', async () => {
    report.disabled = true;
    try {
      await call('supportReport');
    } finally {
      report.disabled = false;
    }
  });
  return h(
    'div',
    { class: 'card home-card home-help' },
    h('div', { class: 'home-card-head' }, icon('support', 18), h('h3', null, t('Что-то не так?'))),
    h(
      'p',
      { class: 'home-card-line' },
      t('Собери отчёт одной кнопкой и пришли его в Telegram — без личных данных и файлов модов.'),
    ),
    h(
      'div',
      { class: 'home-card-actions' },
      report,
      h('button', { class: 'btn ghost', type: 'button', onclick: () => navigate('support') }, t('Поддержка')),
    ),
  );
}
