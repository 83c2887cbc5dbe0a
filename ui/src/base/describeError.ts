// The text shown for a failure in alerts and in the page's own messages: an error object's
// message; for any other object its JSON text with all its own property names (the plain text
// form when that fails or gives nothing); else the plain text form.
export function describeError(error: unknown): string {
  if (error instanceof Error) {
    return error.message;
  }
  if (typeof error === "object" && error !== null) {
    try {
      const json = JSON.stringify(error, Object.getOwnPropertyNames(error));
      if (json) {
        return json;
      }
    } catch {
      // A cycle or a throwing getter: fall back to the plain form.
    }
  }
  return String(error);
}
