// The page's lint gates: layers inside src/ (base -> bridge -> features -> shell, imports
// only point downward), one adapter per third-party widget, and no ambient globals that
// break tests or several windows.
import js from "@eslint/js";
import importX from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const layerZones = [
  { target: "./src/base", from: ["./src/bridge", "./src/features", "./src/shell"] },
  { target: "./src/bridge", from: ["./src/features", "./src/shell"] },
  { target: "./src/features", from: ["./src/shell"] },
].map((zone) => ({
  ...zone,
  message: "Imports only point downward: base, bridge, features, shell.",
}));

const widgetImports = [
  {
    group: ["monaco-editor", "monaco-editor/*", "@monaco-editor/*"],
    message: "The code editor lives in features/editor/; use its index.ts.",
  },
  {
    group: ["@xterm/*"],
    message: "The terminal emulator lives in features/terminal/; use its index.ts.",
  },
];

// Going up out of the features (to base/, bridge/ or test/) is not reaching into another one.
const crossFeatureImports = {
  group: ["../*/*", "!../*/index", "!../../**", "**/features/*/*", "!**/features/*/index"],
  message: "Reach another feature through its index.ts.",
};

const bannedGlobals = [
  { name: "fetch", message: "Only bridge/ talks to the host; call its typed functions." },
  {
    name: "requestAnimationFrame",
    message: "Frame callbacks belong to the widget adapters (features/editor, features/terminal).",
  },
];

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.strict,
  {
    files: ["**/*.{ts,tsx,js}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "import-x": importX, "react-hooks": reactHooks },
    settings: { "import-x/resolver": { node: { extensions: [".ts", ".tsx", ".js"] } } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      eqeqeq: ["error", "always"],
      curly: ["error", "all"],
      "@typescript-eslint/consistent-type-imports": "error",
      "import-x/order": [
        "error",
        {
          groups: ["builtin", "external", "internal", "parent", "sibling", "index"],
          "newlines-between": "always",
          alphabetize: { order: "asc", caseInsensitive: true },
        },
      ],
      "import-x/no-restricted-paths": ["error", { zones: layerZones }],
      "no-restricted-imports": ["error", { patterns: widgetImports }],
      "no-restricted-globals": ["error", ...bannedGlobals],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "fetch", message: bannedGlobals[0].message },
        { object: "window", property: "__halbor", message: "Only bridge/ knows the host's API." },
        {
          object: "window",
          property: "requestAnimationFrame",
          message: bannedGlobals[1].message,
        },
      ],
    },
  },
  {
    // Features reach each other only through their index.ts.
    files: ["src/features/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": ["error", { patterns: [...widgetImports, crossFeatureImports] }],
    },
  },
  // The two widget adapters may use their own widget and frame callbacks.
  ...[
    ["editor", widgetImports[1]],
    ["terminal", widgetImports[0]],
  ].map(([feature, otherWidget]) => ({
    files: [`src/features/${feature}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": ["error", { patterns: [otherWidget, crossFeatureImports] }],
      "no-restricted-globals": ["error", bannedGlobals[0]],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "fetch", message: bannedGlobals[0].message },
        { object: "window", property: "__halbor", message: "Only bridge/ knows the host's API." },
      ],
    },
  })),
  {
    files: ["src/bridge/**/*.ts"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off" },
  },
  {
    // Tests install the fake host in place of the real one.
    files: ["src/test/**/*.ts", "**/*.test.{ts,tsx}"],
    rules: { "no-restricted-properties": "off" },
  },
  {
    files: ["*.config.{js,ts}"],
    languageOptions: { globals: { ...globals.node } },
  },
);
