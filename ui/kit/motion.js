// Movement the kit and the frame play: entrances again, the launch button's pulse, and whether the
// user asked for less of it.

export const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;

// Plays an element's entrance animation again: the class goes, a layout is forced, the class comes back.
export function replayEntrance(el) {
  el.classList.remove('page-in');
  void el.offsetWidth;
  el.classList.add('page-in');
}

// The launch button's click: a pulse while the request runs and a while after its answer, whatever
// it is, since the game takes a moment to show.
export function launchOnClick(button, launch) {
  button.addEventListener('click', async () => {
    button.classList.add('busy');
    await launch();
    setTimeout(() => button.classList.remove('busy'), 1200);
  });
  return button;
}
