// The code editor's language for a tab's path, by its ending (case matters).
const languageByEnding: [string, string][] = [
  [".dart", "dart"],
  [".json", "json"],
  [".xml", "xml"],
  [".yaml", "yaml"],
  [".yml", "yaml"],
  [".md", "markdown"],
];

export function languageForPath(path: string): string {
  for (const [ending, language] of languageByEnding) {
    if (path.endsWith(ending)) {
      return language;
    }
  }
  return "plaintext";
}
