// Who the workbench is, as the page names it.
export const productName = "Halbor Studio";
