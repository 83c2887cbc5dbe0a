export { BottomPanel } from "./BottomPanel";
export { terminalThemeColors } from "./terminalTheme";
export type { TerminalPalette } from "./terminalTheme";
export { terminalSessionId, useTerminalSessions } from "./useTerminalSessions";
export type { TerminalSessions } from "./useTerminalSessions";
export { isInTerminal } from "./isInTerminal";
