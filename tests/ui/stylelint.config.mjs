// The page's CSS: the rules that find mistakes (unknown properties, bad values), not style. The page
// overrides earlier rules on purpose (a theme's section after the base), so a repeated selector or a
// less specific one further down is not flagged.
export default {
  extends: ['stylelint-config-recommended'],
  rules: {
    'no-descending-specificity': null,
    'no-duplicate-selectors': null,
  },
};
