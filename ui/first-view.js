// The frame's first view, asked for as the page boots, beside the dictionary: its answer is there
// when the frame starts rather than one more request later. The frame reports a failure.
export const firstView = window.zelv.call('view').then(
  (value) => ({ ok: true, value }),
  (error) => ({ ok: false, error }),
);
