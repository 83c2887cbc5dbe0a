export { BottomPanel } from "./BottomPanel";
export { terminalThemeColors } from "./terminalTheme";
export type { TerminalPalette } from "./terminalTheme";
