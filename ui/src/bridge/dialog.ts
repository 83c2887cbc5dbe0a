import { host } from "./host";
import type { OpenDialogOptions, SaveDialogOptions } from "./host";

export const dialog = {
  message: (message: string, options?: { title?: string; kind?: string }) =>
    host().dialog.message(message, options),
  confirm: (message: string, options?: { title?: string }) =>
    host().dialog.confirm(message, options),
  open: (options?: OpenDialogOptions) => host().dialog.open(options),
  save: (options?: SaveDialogOptions) => host().dialog.save(options),
};

export const opener = {
  openUrl: (url: string) => host().opener.openUrl(url),
};
