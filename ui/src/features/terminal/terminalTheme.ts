export interface TerminalPalette {
  background: string;
  foreground: string;
  cursor: string;
  selectionBackground: string;
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
}

const dark: TerminalPalette = {
  background: "#0b0d11",
  foreground: "#c9ced7",
  cursor: "#d8dce3",
  selectionBackground: "#222730",
  black: "#15181d",
  red: "#f0a2aa",
  green: "#a3e635",
  yellow: "#fde047",
  blue: "#60a5fa",
  magenta: "#c084fc",
  cyan: "#38bdf8",
  white: "#e3e6eb",
};

const light: TerminalPalette = {
  background: "#f3f5f8",
  foreground: "#273142",
  cursor: "#273142",
  selectionBackground: "#cbdcf4",
  black: "#273142",
  red: "#b42332",
  green: "#237a43",
  yellow: "#946200",
  blue: "#245ca6",
  magenta: "#8b3fb0",
  cyan: "#187c8c",
  white: "#f5f7fa",
};

// The emulator's palette for an editor theme: `dark` has its own, any other theme the light one.
export function terminalThemeColors(editorTheme: string): TerminalPalette {
  return editorTheme === "dark" ? { ...dark } : { ...light };
}
