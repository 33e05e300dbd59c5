// eslint over the page (web/), its back end's page half and the browser tests, run from the
// source tree by tools/check_style.sh: the recommended rules, with each file's own globals.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['tests/web/node_modules/**', 'build/**']},
  js.configs.recommended,
  {
    rules: {
      'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}],
      'no-empty': ['error', {allowEmptyCatch: true}],
      'eqeqeq': ['error', 'smart'],
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
  {
    files: ['web/**/*.js'],
    languageOptions: {sourceType: 'module', globals: {...globals.browser}},
  },
  {
    // The build's script that makes the single-file page, run by node.
    files: ['web/inline_page.mjs'],
    languageOptions: {sourceType: 'module', globals: {...globals.node}},
  },
  {
    // Classic workers: the programs' scripts define their factories as globals.
    files: ['web/ensemble_worker.js', 'web/run_worker.js', 'web/record_worker.js'],
    languageOptions: {sourceType: 'script', globals: {...globals.worker}},
  },
  {
    files: ['web/chart_worker.js'],
    languageOptions: {globals: {...globals.worker}},
  },
  {
    // An emscripten JS library: ES5 inside emscripten's own scope.
    files: ['platform/canvas_backend.js'],
    languageOptions: {
      sourceType: 'script', ecmaVersion: 2015,
      globals: {
        ...globals.browser, mergeInto: 'readonly', LibraryManager: 'readonly', Module: 'readonly',
        HEAPU8: 'readonly', HEAP32: 'readonly', HEAPU32: 'readonly', Asyncify: 'readonly',
        ExitStatus: 'readonly', stringToUTF8: 'readonly', UTF8ToString: 'readonly',
        canvasBackend: 'readonly',
      },
    },
    rules: {'no-var': 'off', 'prefer-const': 'off'},
  },
  {
    // The tests run under node and hand functions to the page, where `app` is the page's.
    files: ['tests/web/**/*.mjs'],
    languageOptions: {sourceType: 'module', globals: {...globals.node, ...globals.browser, app: 'readonly'}},
  },
];
