// Text with terminal escape sequences (a tool's coloured output) as plain runs of text with the
// colour and weight the escapes gave them; every other escape sequence and control character
// (cursor moves, titles, bells) is dropped, so none shows as raw text.

export interface AnsiRun {
  text: string;
  // An index of the 256-colour palette: 0-7 the normal colours, 8-15 the bright ones (both the
  // theme's), 16-255 the fixed cube and greys (see extendedColour); null for the default colour.
  colour: number | null;
  bold: boolean;
}

// The CSS colour of a 256-colour index past the 16 a theme gives: a 6×6×6 cube of red, green
// and blue levels, then 24 greys, as terminals define them. Loggers colour their levels so
// (the `logger` package's errors are 196, its warnings 208).
export function extendedColour(index: number): string {
  if (index >= 232) {
    const grey = 8 + (index - 232) * 10;
    return `rgb(${grey}, ${grey}, ${grey})`;
  }
  const cube = index - 16;
  const level = (step: number) => (step === 0 ? 0 : 55 + step * 40);
  return `rgb(${level(Math.floor(cube / 36))}, ${level(Math.floor(cube / 6) % 6)}, ${level(cube % 6)})`;
}

// CSI (ESC [ ... final), OSC (ESC ] ... BEL or ESC \), and the other escapes (ESC, any
// intermediates, one final character).
const escapes =
  // eslint-disable-next-line no-control-regex -- the control characters are what it finds
  /\u001b\[([0-9;:?<=>]*)[ -/]*([@-~])|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)?|\u001b[ -/]*[0-~]?/g;
// C0 controls other than tab and line feed, and DEL.
// eslint-disable-next-line no-control-regex -- the control characters are what it finds
const controls = /[\u0000-\u0008\u000b-\u001f\u007f]/g;

interface Style {
  colour: number | null;
  bold: boolean;
}

function applySgr(style: Style, parameters: string): Style {
  const codes = parameters === "" ? [0] : parameters.split(/[;:]/).map((code) => Number(code));
  let { colour, bold } = style;
  for (let index = 0; index < codes.length; index += 1) {
    const code = codes[index];
    if (code === 0) {
      colour = null;
      bold = false;
    } else if (code === 1) {
      bold = true;
    } else if (code === 22) {
      bold = false;
    } else if (code >= 30 && code <= 37) {
      colour = code - 30;
    } else if (code >= 90 && code <= 97) {
      colour = code - 90 + 8;
    } else if (code === 39) {
      colour = null;
    } else if (code === 38 || code === 48) {
      // An extended colour: 5;n or 2;r;g;b. An index of the 256 is kept; a colour given as
      // red, green and blue shows in the default colour.
      const kind = codes[index + 1];
      if (code === 38 && kind === 5) {
        const value = codes[index + 2];
        colour = Number.isInteger(value) && value >= 0 && value < 256 ? value : null;
      } else if (code === 38 && kind === 2) {
        colour = null;
      }
      index += kind === 5 ? 2 : kind === 2 ? 4 : 1;
    }
  }
  return { colour, bold };
}

export function ansiRuns(text: string): AnsiRun[] {
  const runs: AnsiRun[] = [];
  let style: Style = { colour: null, bold: false };
  let last = 0;
  const push = (piece: string) => {
    const clean = piece.replace(controls, "");
    if (clean === "") {
      return;
    }
    const previous = runs[runs.length - 1];
    if (previous && previous.colour === style.colour && previous.bold === style.bold) {
      previous.text += clean;
    } else {
      runs.push({ text: clean, colour: style.colour, bold: style.bold });
    }
  };
  for (const match of text.matchAll(escapes)) {
    push(text.slice(last, match.index));
    last = match.index + match[0].length;
    if (match[2] === "m") {
      style = applySgr(style, match[1]);
    }
  }
  push(text.slice(last));
  return runs;
}
