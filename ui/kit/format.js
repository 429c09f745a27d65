// Sizes, dates and times as the interface language writes them.
import { t } from '../i18n.js';

export function fmtSize(n) {
  if (!n) return t('{0} Б', 0);
  const K = 1024;
  if (n < K) return t('{0} Б', n);
  if (n < K * K) return t('{0} КБ', Math.round(n / K));
  if (n < K * K * K) return t('{0} МБ', (n / K / K).toFixed(n < 10 * K * K ? 1 : 0));
  return t('{0} ГБ', (n / K / K / K).toFixed(2));
}

// Dates and times follow the interface language.
export function locale() {
  return document.documentElement.lang === 'en' ? 'en-GB' : 'ru-RU';
}

export function fmtDate(ms, opts = { day: 'numeric', month: 'short', year: 'numeric' }) {
  return new Date(ms).toLocaleDateString(locale(), opts);
}

export function fmtTime(ms) {
  return new Date(ms).toLocaleTimeString(locale(), { hour: '2-digit', minute: '2-digit' });
}
