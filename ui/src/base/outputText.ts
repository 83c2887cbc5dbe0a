// The Output view's pieces as one text: most end with a line feed of their own, and one is put
// only between two that do not, so no empty line stands between two lines.
export function outputText(pieces: readonly string[]): string {
  let text = "";
  for (const piece of pieces) {
    if (text !== "" && !text.endsWith("\n")) {
      text += "\n";
    }
    text += piece;
  }
  return text;
}
