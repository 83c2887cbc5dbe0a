// For tests of hooks without a page: answers every question of the page's own dialogs at once,
// as a user would with the given button, and keeps their texts.
import { pageDialogs } from "../features/dialog/pageDialogs";

export interface PageDialogAnswers {
  asked: string[];
  confirm: boolean;
  stop: () => void;
}

export function answerPageDialogs(confirm: boolean): PageDialogAnswers {
  const answers: PageDialogAnswers = { asked: [], confirm, stop: () => {} };
  const seen = new Set<number>();
  answers.stop = pageDialogs.subscribe(() => {
    for (const request of pageDialogs.get()) {
      if (!seen.has(request.id)) {
        seen.add(request.id);
        answers.asked.push(request.message);
        queueMicrotask(() => request.answer(answers.confirm));
      }
    }
  });
  return answers;
}
