// The lint gate of `make lint`: typescript-eslint's strict type-aware rules over
// the whole TypeScript tree, React's hooks rules for the screens, and a layer rule
// that keeps the data, theme and language code free of React and of the screens.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  {
    ignores: ['**/node_modules/**', 'build/**', 'shell/**'],
  },
  js.configs.recommended,
  ...tseslint.configs.strictTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // Numbers and booleans in messages and class names read naturally.
      '@typescript-eslint/restrict-template-expressions': ['error', { allowNumber: true, allowBoolean: true }],
      // Handlers passed to React and to the DOM may return promises; their failures are handled inside.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // Replies of the bridge and of REST calls are typed by the caller: `invoke<T>`.
      '@typescript-eslint/no-unnecessary-type-parameters': 'off',
      // `onClick={() => setOpen(false)}` is how React handlers are written.
      '@typescript-eslint/no-confusing-void-expression': ['error', { ignoreArrowShorthand: true }],
    },
  },
  {
    // A test states what must exist by asserting it, and a failed `!` fails the test as clearly.
    // Test doubles implement async interfaces with plain values.
    files: ['**/*.test.ts', '**/*.test.tsx', '**/testing/**', 'e2e/**', 'scripts/**'],
    // `expect(double.method)` hands a method to the test framework, which never calls it;
    // matchers such as `expect.any` and mocks are typed `any` by the framework.
    rules: {
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-non-null-assertion': 'off',
      '@typescript-eslint/require-await': 'off',
      '@typescript-eslint/unbound-method': 'off',
    },
  },
  {
    files: ['ui/**/*.tsx', 'ui/**/*.ts', 'e2e/fixtures/**/*.tsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    files: ['ui/data/**', 'ui/theme/**', 'ui/i18n/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['react', 'react-dom', 'react-dom/*', 'react-router', 'react/*'],
              message: 'This layer runs without React.',
            },
            { group: ['**/screens/**', '**/stores/hooks*'], message: 'This layer does not know the screens.' },
          ],
        },
      ],
    },
  },
  {
    files: ['**/*.js', '**/*.mjs'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { parserOptions: { projectService: false } },
    // Node and browser scripts outside the TypeScript project; their globals are not declared here.
    rules: { ...tseslint.configs.disableTypeChecked.rules, 'no-undef': 'off' },
  },
);
