// The interface language and the dictionary, loaded once at boot. Every text is written in Russian;
// the Russian text is the key of its English form.
let lang = 'ru';
let dict = {};

export function initI18n(l, d) {
  lang = l === 'en' ? 'en' : 'ru';
  dict = d || {};
  document.documentElement.setAttribute('lang', lang);
}

export function getLang() {
  return lang;
}

export function t(s, ...args) {
  let out = s;
  if (lang === 'en' && Object.prototype.hasOwnProperty.call(dict, s) && dict[s] !== undefined) out = dict[s];
  if (args.length === 0) return out;
  return String(out).replace(/\{(\d+)\}/g, (whole, n) => {
    const v = args[Number(n)];
    return v === undefined || v === null ? whole : String(v);
  });
}

export function plural(n, one, few, many) {
  if (lang === 'en') {
    const key = `${one}|${few}|${many}`;
    const v = Object.prototype.hasOwnProperty.call(dict, key) ? dict[key] : undefined;
    if (typeof v === 'string' && v !== '') {
      const [en1, enMany] = v.split('|');
      return `${n} ${n === 1 ? en1 : (enMany ?? en1)}`;
    }
  }
  const m10 = n % 10;
  const m100 = n % 100;
  let form = many;
  if (m10 === 1 && m100 !== 11) form = one;
  else if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) form = few;
  return `${n} ${form}`;
}
