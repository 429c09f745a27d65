// Above the mods list: the profile chips and the filter, whose value the list and the banners read.
// "Problems" is offered only while some mod has a health verdict.
import { h, icon, fill, segmented, t, plural } from '../ui.js';

const FILTERS = () => [
  { value: 'all', label: t('Все') },
  { value: 'on', label: t('Включённые') },
  { value: 'off', label: t('Выключенные') },
  { value: 'conflicts', label: t('Конфликты') },
];

// Whether a mod passes the filter and the search (query already trimmed and lower-cased).
export function visible(m, filter, query) {
  if (filter === 'on' && !m.enabled) return false;
  if (filter === 'off' && m.enabled) return false;
  if (filter === 'conflicts' && !(m.enabled && ((m.losesTo || []).length || (m.beats || []).length))) return false;
  if (filter === 'problems' && !m.health) return false;
  if (query) {
    const text = [m.name, m.categoryLabel, ...(m.heroes || []).map((x) => x.name)].join(' ').toLowerCase();
    if (!text.includes(query)) return false;
  }
  return true;
}

// The filter control drawn into `box`; `onChange` redraws the page after a pick.
export function modsFilter(box, onChange) {
  let problemsOffered;
  const filter = {
    value: 'all',
    draw(v) {
      const problems = (v.totals?.health || 0) > 0;
      if (!problems && filter.value === 'problems') filter.value = 'all';
      if (problemsOffered === problems) return;
      problemsOffered = problems;
      const options = FILTERS();
      if (problems) options.push({ value: 'problems', label: t('Проблемы') });
      fill(
        box,
        segmented(options, filter.value, (value) => {
          filter.value = value;
          onChange();
        }),
      );
    },
    showProblems() {
      filter.value = 'problems';
      problemsOffered = undefined;
      onChange();
    },
  };
  return filter;
}

export function drawProfiles(box, v, { call, navigate }) {
  const chips = (v.profiles || []).map((p) => {
    const active = p.id === v.activeProfile;
    return h(
      'button',
      {
        class: 'chip' + (active ? ' active' : '') + (p.builtin ? ' muted' : ''),
        type: 'button',
        title: p.builtin ? t('Все моды выключены') : plural(p.count || 0, 'мод', 'мода', 'модов'),
        onclick: () => {
          if (!active) call('activateProfile', p.id);
        },
      },
      p.builtin ? icon('shield', 14) : null,
      p.name,
    );
  });
  fill(
    box,
    h('span', { class: 'profile-label' }, t('Профиль')),
    chips,
    h(
      'button',
      { class: 'chip ghost', type: 'button', title: t('Управлять профилями'), onclick: () => navigate('profiles') },
      icon('more', 14),
    ),
  );
}
