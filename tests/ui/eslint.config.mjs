// The page's JavaScript (ui/) and the page tests: the recommended rules, which find mistakes, not
// style (the formatter owns the style). A function of the page stays short enough to read, and so
// does a file: one past 500 lines holds more than one concern.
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
      'max-lines': ['error', { max: 500 }],
    },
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
