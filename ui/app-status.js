// The sidebar's foot and badges: the status card with the launch button, and the counts on the pages'
// buttons, both drawn from the view.
import { h, icon, plural, t, launchOnClick, put, fill } from './ui.js';
import { call } from './app-store.js';
import { navBadge } from './app-nav.js';

export function statusOf(view) {
  const s = view.status || {};
  const enabled = view.totals?.enabled || 0;
  const line = enabled ? plural(enabled, 'мод включён', 'мода включено', 'модов включено') : t('Все моды выключены');
  if (s.found === false) return { tone: 'bad', title: t('Dota 2 не найдена'), line: t('Укажи папку в настройках') };
  if (s.syncing) return { tone: 'busy', title: t('Применяю…'), line: t('Копирую файлы модов') };
  if (s.running && s.pending)
    return { tone: 'warn', title: t('Dota запущена'), line: t('Изменения применятся после выхода из игры') };
  if (s.running) return { tone: 'ok', title: t('Dota запущена'), line };
  if (s.error) return { tone: 'bad', title: t('Нужна помощь'), line: String(s.error) };
  if (s.mount === 'language' && s.connected === false) {
    const option = s.launch ? (s.launch.required ?? '') : '';
    return { tone: 'warn', title: t('Последний шаг'), line: t('Параметр запуска {0}', option), keep: option };
  }
  if (enabled && s.connected === false)
    return { tone: 'warn', title: t('Моды не подключены'), line: t('Нажми «Запустить» — программа подключит') };
  if (!enabled) return { tone: 'idle', title: t('Чистая Dota'), line };
  return { tone: 'ok', title: t('Моды подключены'), line };
}

let card = null;

export function updateStatus(view) {
  if (!card) {
    const dot = h('span', { class: 'status-dot' });
    const title = h('div', { class: 'status-title' });
    const sub = h('div', { class: 'status-sub' });
    const label = h('span', { class: 'launch-label' });
    const launch = launchOnClick(h('button', { class: 'launch', type: 'button' }, icon('play', 16), label), () =>
      call('launchDota'),
    );
    const el = h('div', { class: 'status-card' }, dot, h('div', { class: 'status-text' }, title, sub));
    put(document.getElementById('sidebarFoot'), el, launch);
    card = { el, title, sub, launch, label };
  }
  const st = statusOf(view);
  card.el.className = 'status-card ' + st.tone;
  card.el.title = st.line;
  if (card.title.textContent !== st.title) card.title.textContent = st.title;
  if (card.sub.textContent !== st.line) {
    // A launch option stays on one line: "-language dutch" is not broken after its hyphen.
    const at = st.keep ? st.line.indexOf(st.keep) : -1;
    if (at < 0) card.sub.textContent = st.line;
    else
      fill(
        card.sub,
        st.line.slice(0, at),
        h('span', { class: 'keep-line' }, st.keep),
        st.line.slice(at + st.keep.length),
      );
  }
  const s = view.status || {};
  card.launch.disabled = s.found === false || !!s.running;
  const label = s.running ? t('Dota запущена') : t('Запустить Dota');
  if (card.label.textContent !== label) card.label.textContent = label;
  // The name of the button where a narrow window shows only its icon.
  card.launch.title = label;
  card.launch.setAttribute('aria-label', label);
}

export function badgesOf(view) {
  const conflicts = view.totals?.conflicts || 0;
  const updatable = (view.mods || []).filter((m) => m.updatable).length;
  return {
    mods: conflicts ? { text: String(conflicts), cls: 'warn', tip: t('Конфликты между модами') } : null,
    settings:
      view.update?.status === 'ready'
        ? { text: '1', cls: 'accent', tip: t('Готово обновление {0}', view.update.version) }
        : null,
    wardrobe: updatable ? { text: String(updatable), cls: 'accent', tip: t('Есть обновления модов') } : null,
  };
}

export function updateBadges(view) {
  const b = badgesOf(view);
  for (const id of ['mods', 'settings', 'wardrobe']) {
    const badge = navBadge(id);
    if (!badge) continue;
    const v = b[id];
    badge.textContent = v ? v.text : '';
    badge.className = v ? 'nav-badge ' + v.cls : 'nav-badge';
    badge.title = v ? v.tip : '';
  }
}
