// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DialogOverlay } from './DialogOverlay';

afterEach(cleanup);

function renderDialog(wide?: boolean) {
  const onClose = vi.fn();
  render(
    <DialogOverlay onClose={onClose} wide={wide}>
      <input aria-label="name" />
    </DialogOverlay>,
  );
  const overlay = document.querySelector<HTMLElement>('.modal-overlay')!;
  return { onClose, overlay, dialog: screen.getByRole('dialog'), field: screen.getByLabelText('name') };
}

/** A press and its release, then the click the browser sends to their nearest common ancestor. */
function pressAndRelease(down: Element, clicked: Element) {
  fireEvent.mouseDown(down);
  fireEvent.mouseUp(clicked);
  fireEvent.click(clicked);
}

describe('DialogOverlay', () => {
  it.each([
    [false, 'modal'],
    [true, 'modal modal-wide'],
  ])('wide %s gives the dialog the classes "%s", directly inside the overlay', (wide, classes) => {
    const { overlay, dialog } = renderDialog(wide);
    expect(dialog.className).toBe(classes);
    expect(dialog.parentElement).toBe(overlay);
  });

  it('closes on a click on the overlay outside the dialog', () => {
    const { onClose, overlay } = renderDialog();
    pressAndRelease(overlay, overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open for clicks inside the dialog, and for a press inside released outside', () => {
    const { onClose, overlay, dialog, field } = renderDialog();
    pressAndRelease(field, field);
    pressAndRelease(dialog, dialog);
    // Selecting text in the field and letting go over the overlay.
    pressAndRelease(field, overlay);
    expect(onClose).not.toHaveBeenCalled();
    // The next real click outside still closes.
    pressAndRelease(overlay, overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
