import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";

import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

function renderDialog(props: Partial<Parameters<typeof UnsavedChangesDialog>[0]> = {}) {
  const handlers = { onCancel: vi.fn(), onDontSave: vi.fn(), onSave: vi.fn() };
  const view = render(
    <UnsavedChangesDialog
      open
      fileCount={1}
      mode="single"
      isSaving={false}
      {...handlers}
      {...props}
    />,
  );
  return { ...handlers, ...view };
}

describe("UnsavedChangesDialog", () => {
  it.each([
    [
      1,
      "single" as const,
      "You have unsaved changes in 1 file.",
      "Do you want to save this file before closing?",
      "Save & Close",
    ],
    [
      2,
      "all" as const,
      "You have unsaved changes in 2 files.",
      "What would you like to do?",
      "Save All & Close",
    ],
  ])("speaks of %i file(s) in mode %s", (fileCount, mode, sentence, question, primary) => {
    renderDialog({ fileCount, mode });
    const dialog = screen.getByRole("dialog", { name: "Unsaved Changes" });
    expect(dialog).toHaveTextContent(sentence);
    expect(dialog).toHaveTextContent(question);
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual([
      "Cancel",
      "Don't Save",
      primary,
    ]);
  });

  it("gives the primary button the focus and moves it with the arrow keys, wrapping around", async () => {
    renderDialog();
    const [cancel, dontSave, save] = screen.getAllByRole("button");
    await vi.waitFor(() => expect(save).toHaveFocus());
    const user = userEvent.setup();
    await user.keyboard("{ArrowRight}");
    expect(cancel).toHaveFocus();
    await user.keyboard("{ArrowLeft}");
    expect(save).toHaveFocus();
    await user.keyboard("{ArrowLeft}");
    expect(dontSave).toHaveFocus();
    save.blur();
    dontSave.blur();
    await user.keyboard("{ArrowLeft}");
    expect(save).toHaveFocus();
    (document.activeElement as HTMLElement).blur();
    await user.keyboard("{ArrowRight}");
    expect(cancel).toHaveFocus();
  });

  it("disables every button and ignores Escape while saving, but a backdrop press still cancels", () => {
    const { onCancel, container } = renderDialog({ isSaving: true });
    expect(
      screen
        .getAllByRole("button")
        .map((button) => [button.textContent, button.hasAttribute("disabled")]),
    ).toEqual([
      ["Cancel", true],
      ["Don't Save", true],
      ["Saving...", true],
    ]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector(".unsaved-modal-backdrop") as HTMLElement);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("answers Escape with Cancel and each button with its action", async () => {
    const { onCancel, onDontSave, onSave } = renderDialog();
    const escape = fireEvent.keyDown(window, { key: "Escape" });
    expect(escape).toBe(false);
    expect(onCancel).toHaveBeenCalledTimes(1);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Don't Save" }));
    await user.click(screen.getByRole("button", { name: "Save & Close" }));
    expect(onDontSave).toHaveBeenCalledTimes(1);
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it("draws nothing while closed", () => {
    const { container } = renderDialog({ open: false });
    expect(container).toBeEmptyDOMElement();
  });
});
