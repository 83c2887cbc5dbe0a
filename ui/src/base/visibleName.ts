// A file name as the tree shows it: control characters (which a name may hold, and which
// would otherwise act on the page's text or vanish) written as visible escapes, \n, \t or \xHH.
export function visibleName(name: string): string {
  // eslint-disable-next-line no-control-regex -- the control characters are what it finds
  return name.replace(/[\u0000-\u001f\u007f]/g, (character) => {
    if (character === "\n") {
      return "\\n";
    }
    if (character === "\t") {
      return "\\t";
    }
    return `\\x${character.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`;
  });
}
