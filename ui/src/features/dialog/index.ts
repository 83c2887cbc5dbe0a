export { askToConfirm, showMessage } from "./pageDialogs";
export type { ConfirmOptions } from "./pageDialogs";
export { PageDialogHost } from "./PageDialogHost";
export { useModalFocus } from "./useModalFocus";
