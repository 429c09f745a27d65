// The page's JavaScript (ui/) and the page tests: the recommended rules, which find mistakes, not
// style (the formatter owns the style). A function of the page stays short enough to read.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['**/node_modules/**', 'ui/assets/**', 'build/**'] },
  js.configs.recommended,
  // A callback keeps the parameters of the signature it stands for.
  { rules: { 'no-unused-vars': ['error', { args: 'none' }] } },
  {
    files: ['ui/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.browser } },
    rules: {
      'max-lines-per-function': ['error', { max: 150, skipBlankLines: true, skipComments: true, IIFEs: true }],
    },
  },
  // Still to be cut into the modules of their sheets and dialogs.
  {
    files: ['ui/pages/home.js', 'ui/pages/mods.js', 'ui/pages/settings.js'],
    rules: { 'max-lines-per-function': 'off' },
  },
  {
    files: ['tests/ui/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.browser } },
  },
  {
    files: ['tests/ui/**/*.mjs', 'scripts/**/*.mjs'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
