// Links that open in a new target, and Ctrl- or Shift-clicks on any link, go to the
// desktop's default handler when nothing else took the click.
(() => {
  "use strict";
  const halbor = window.__halbor;
  if (!halbor) return;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => node instanceof Element && node.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    halbor.opener.openUrl(url.toString()).catch(() => {});
  });
})();
