// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DialogOverlay } from './DialogOverlay';

afterEach(cleanup);

function renderDialog(wide?: boolean) {
  const onClose = vi.fn();
  render(
    <DialogOverlay title="Rename" onClose={onClose} wide={wide}>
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

/** A screen with a button that opens a dialog of a heading, a hidden file chooser, a field and two buttons. */
function Opener({ withField = true }: { withField?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      <button>Elsewhere</button>
      {open && (
        <DialogOverlay title="Edit" onClose={() => setOpen(false)}>
          <input type="file" style={{ display: 'none' }} aria-label="chooser" />
          <button>Pick</button>
          {withField && <input aria-label="field" />}
          <button disabled>Busy</button>
          <button onClick={() => setOpen(false)}>Done</button>
        </DialogOverlay>
      )}
    </>
  );
}

function openFrom(withField?: boolean) {
  render(<Opener withField={withField} />);
  const opener = screen.getByRole('button', { name: 'Open' });
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

const focused = () => document.activeElement as HTMLElement;
const label = (element: HTMLElement) => element.getAttribute('aria-label') ?? element.textContent;
const tab = (shiftKey = false) => {
  // jsdom moves no focus on Tab itself; the dialog's wrap at the ends is what is checked.
  fireEvent.keyDown(focused(), { key: 'Tab', shiftKey });
};

describe('DialogOverlay', () => {
  it.each([
    [false, 'modal'],
    [true, 'modal modal-wide'],
  ])('wide %s gives the dialog the classes "%s", directly inside the overlay', (wide, classes) => {
    const { overlay, dialog } = renderDialog(wide);
    expect(dialog.className).toBe(classes);
    expect(dialog.parentElement).toBe(overlay);
  });

  it('is a modal dialog named by its title', () => {
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Rename' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.querySelector('h3.modal-title')?.textContent).toBe('Rename');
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

  it('closes on Escape, also with the focus left on the body, and on no other key', () => {
    const { onClose, field } = renderDialog();
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.keyDown(field, { key: 'a' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    field.blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    [true, 'field'],
    [false, 'Pick'],
  ])('with a field %s, focus opens on "%s": the first field, else the first control', (withField, first) => {
    openFrom(withField);
    expect(label(focused())).toBe(first);
    expect(screen.getByRole('dialog').contains(focused())).toBe(true);
  });

  it('wraps Tab and Shift+Tab at its ends, past hidden and disabled controls', () => {
    openFrom();
    screen.getByRole('button', { name: 'Done' }).focus();
    tab();
    expect(label(focused())).toBe('Pick');
    tab(true);
    expect(label(focused())).toBe('Done');
    // In the middle the browser moves on its own: nothing is taken over.
    screen.getByLabelText('field').focus();
    tab();
    expect(label(focused())).toBe('field');
  });

  it('wraps Shift+Tab as WebKitGTK reports it: an unnamed key whose code is Tab', () => {
    openFrom();
    screen.getByRole('button', { name: 'Pick' }).focus();
    fireEvent.keyDown(focused(), { key: 'Unidentified', code: 'Tab', shiftKey: true });
    expect(label(focused())).toBe('Done');
  });

  it('takes Tab back inside when the focus has got out of it', () => {
    openFrom();
    screen.getByRole('button', { name: 'Elsewhere' }).focus();
    tab();
    expect(label(focused())).toBe('Pick');
    screen.getByRole('button', { name: 'Elsewhere' }).focus();
    tab(true);
    expect(label(focused())).toBe('Done');
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(focused(), { key: 'Escape' })],
    ['its own button', () => fireEvent.click(screen.getByRole('button', { name: 'Done' }))],
    [
      'a click outside',
      () => pressAndRelease(document.querySelector('.modal-overlay')!, document.querySelector('.modal-overlay')!),
    ],
  ])('gives the focus back to its opener when closed by %s', (_, close) => {
    const opener = openFrom();
    expect(focused()).not.toBe(opener);
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(focused()).toBe(opener);
  });
});
