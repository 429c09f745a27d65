// Elements: the builder `h`, children for an element already made, and the program's own markup.

// Markup the program writes itself. `h` takes inner markup only in this form, made from a template
// without substitutions, so that a value from data can never be parsed as markup.
const MARKUP = Symbol('markup');
export function markup(strings, ...values) {
  if (values.length || !Array.isArray(strings?.raw)) throw new TypeError('markup takes constant text only');
  return { [MARKUP]: strings.join('') };
}

export function h(tag, props, ...children) {
  const el = document.createElement(tag);
  if (props) {
    for (const [k, v] of Object.entries(props)) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') el.className = v;
      else if (k === 'style' && typeof v === 'object') Object.assign(el.style, v);
      else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2).toLowerCase(), v);
      else if (k === 'html') {
        if (!v || typeof v[MARKUP] !== 'string') throw new TypeError("html takes the program's own markup only");
        el.innerHTML = v[MARKUP];
      } else if (k === 'dataset') Object.assign(el.dataset, v);
      else if (v === true) el.setAttribute(k, '');
      else el.setAttribute(k, v);
    }
  }
  appendChildren(el, children);
  return el;
}

// Children for an element already made, with h's rules: holes ("cond ? node : null") are skipped,
// arrays are flattened, other values become text. Use these rather than the DOM's own
// append/prepend/replaceChildren, which would write a hole out as "null".
export function put(el, ...children) {
  appendChildren(el, children);
  return el;
}

export function putFirst(el, ...children) {
  const box = document.createDocumentFragment();
  appendChildren(box, children);
  el.insertBefore(box, el.firstChild);
  return el;
}

export function fill(el, ...children) {
  el.textContent = '';
  appendChildren(el, children);
  return el;
}

function appendChildren(el, children) {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    if (Array.isArray(c)) appendChildren(el, c);
    else if (c instanceof Node) el.appendChild(c);
    else el.appendChild(document.createTextNode(String(c)));
  }
}
