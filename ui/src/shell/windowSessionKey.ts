const storageKey = "halbor-studio.window-key";

function randomKey(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(6));
  return [...bytes].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

let fallbackKey: string | null = null;

// A key of this window, the same after a reload of its page: session storage belongs to one
// window, while local storage and the back end's terminals are shared by all of them.
export function windowSessionKey(): string {
  try {
    const stored = window.sessionStorage.getItem(storageKey);
    if (stored) {
      return stored;
    }
    const key = randomKey();
    window.sessionStorage.setItem(storageKey, key);
    return key;
  } catch {
    fallbackKey ??= randomKey();
    return fallbackKey;
  }
}
