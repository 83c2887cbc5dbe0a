import { showMessage } from "../features/dialog";

// The two information messages of the title bar's Help menu and the status bar's More menu.

const shortcuts: readonly [string, string][] = [
  ["Ctrl + `", "Toggle terminal"],
  ["Ctrl + Shift + `", "New terminal"],
  ["Ctrl + Shift + N", "New window"],
  ["Ctrl + B", "Toggle sidebar"],
  ["Ctrl + Shift + E", "Explorer"],
  ["Ctrl + Shift + F", "Search"],
  ["Ctrl + Shift + G", "Git"],
  ["Ctrl + Shift + D", "Devices"],
  ["Ctrl + Shift + B", "Builds"],
  ["Ctrl + ,", "Settings"],
  ["Ctrl + Shift + H", "Search and replace"],
  ["Ctrl + S", "Save"],
  ["Ctrl + Shift + S", "Save As"],
  ["Ctrl + W", "Close tab"],
];

export const keyboardShortcutsText = [
  "Keyboard shortcuts:",
  "",
  ...shortcuts.map(([keys, description]) => `${keys}  ${description}`),
].join("\n");

export const aboutText = [
  "Halbor Studio",
  "A lightweight desktop IDE for local project workflows.",
].join("\n");

export function showKeyboardShortcuts(): void {
  void showMessage("Keyboard Shortcuts", keyboardShortcutsText);
}

export function showAbout(): void {
  void showMessage("About Halbor Studio", aboutText);
}
