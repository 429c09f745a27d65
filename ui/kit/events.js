// What the page makes of events: which key a key event is for, and a burst of calls taken as one.

// Which key a key event is for, by the key's name ("Tab", "Escape", "ArrowUp", " ") or, for a
// letter or digit, the Latin character in lower case: the key, not what it types. WebKitGTK names
// Shift+Tab "Unidentified" (its code is still "Tab"), and a non-Latin layout names a letter by its
// own character (Ctrl+F on the Russian layout is "а"); the key's place then tells which it is, as
// shortcuts in the desktop's own programs go by.
export function keyName(e) {
  const k = typeof e.key === 'string' && e.key !== 'Unidentified' ? e.key : '';
  if (/^[\x20-\x7e]$/.test(k)) return k.toLowerCase();
  if (k.length > 1) return k;
  const c = typeof e.code === 'string' ? e.code : '';
  const place = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(c);
  if (place) return (place[1] || place[2]).toLowerCase();
  // Another script's character on a key that is neither letter nor digit stays itself. An unnamed key
  // goes by its place, whose name is the key's own but for the space bar and the keypad's Enter.
  if (k) return k;
  if (c === 'Space') return ' ';
  return c === 'NumpadEnter' ? 'Enter' : c || 'Unidentified';
}

export function debounce(fn, ms) {
  let timer = null;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), ms);
  };
}
