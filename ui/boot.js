// Boot: the language and dictionary first, then the texts written into the document, then the
// frame. The frame and the pages translate some texts when they are first evaluated, so they are
// loaded only once the dictionary is in place. The frame's first view is asked for at once, beside
// the dictionary (first-view.js).
import { initI18n, t } from './i18n.js';
import './first-view.js';

async function boot() {
  let answer = null;
  try {
    answer = await window.zelv.call('i18n');
  } catch {
    answer = null;
  }
  initI18n(answer && answer.lang, answer && answer.dict);
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.textContent.trim());
  for (const el of document.querySelectorAll('[aria-label]'))
    el.setAttribute('aria-label', t(el.getAttribute('aria-label')));
  await import('./app.js');
}

boot();
