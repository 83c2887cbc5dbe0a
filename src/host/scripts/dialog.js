// The page's alert becomes a native message box that is not waited for; confirm asks
// through a native OK/Cancel dialog and answers with a promise.
(() => {
  "use strict";
  const halbor = window.__halbor;
  if (!halbor) return;
  window.alert = (message) => {
    halbor.dialog.message(String(message ?? "")).catch(() => {});
  };
  window.confirm = (message) => halbor.dialog.confirm(String(message ?? ""));
})();
