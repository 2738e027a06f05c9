// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ProjectStatus } from '../../data/records';
import { STATUS_COLORS } from '../../theme';
import { StatusRow } from './StatusRow';
import { memoryStores, WithStores } from '../../stores/testing/memoryStores';

afterEach(cleanup);

function Host({ initial, spaced }: { initial: ProjectStatus; spaced?: boolean }) {
  const [status, setStatus] = useState(initial);
  return <StatusRow value={status} onChange={setStatus} spaceBeforeTip={spaced} />;
}

function renderRow(initial: ProjectStatus, spaced?: boolean, lang = 'en') {
  const stores = memoryStores().stores;
  stores.settings.save({ lang });
  render(
    <WithStores stores={stores}>
      <Host initial={initial} spaced={spaced} />
    </WithStores>,
  );
  return [...document.querySelectorAll<HTMLButtonElement>('.status-btn')];
}

/** A colour as the DOM writes it back, so expectations do not depend on its notation. */
function asStyled(property: 'background' | 'color', value: string): string {
  const probe = document.createElement('span');
  probe.style[property] = value;
  return probe.style[property];
}

describe('StatusRow', () => {
  it.each(['idea', 'dev', 'ready'] as const)('marks %s alone as selected, in its own colours', (status) => {
    const buttons = renderRow(status);
    expect(buttons.map((b) => b.type)).toEqual(['button', 'button', 'button']);
    for (const [index, id] of (['idea', 'dev', 'ready'] as const).entries()) {
      const button = buttons[index]!;
      expect(button.getAttribute('aria-pressed')).toBe(String(id === status));
      if (id !== status) {
        expect(button.className).toBe('status-btn');
        expect(button.getAttribute('style')).toBeNull();
        continue;
      }
      const color = STATUS_COLORS[id].color;
      expect(button.className).toBe('status-btn selected');
      expect(button.style.borderColor).toBe(asStyled('color', color));
      expect(button.style.color).toBe(asStyled('color', STATUS_COLORS[id].text));
      expect(button.style.background).toBe(asStyled('background', `${color}15`));
    }
  });

  it('selects a status by a click on its name or on its "?"', () => {
    const buttons = renderRow('idea');
    fireEvent.click(buttons[2]!);
    expect(buttons[2]!.classList.contains('selected')).toBe(true);
    fireEvent.click(buttons[1]!.querySelector('.status-tip-btn')!);
    expect(buttons[1]!.classList.contains('selected')).toBe(true);
    expect(buttons[2]!.classList.contains('selected')).toBe(false);
  });

  it.each([
    [false, ['Idea?', 'In Progress?', 'Done?']],
    [true, ['Idea ?', 'In Progress ?', 'Done ?']],
  ])('with a space before the "?": %s', (spaced, texts) => {
    expect(renderRow('idea', spaced).map((b) => b.textContent)).toEqual(texts);
  });

  it('names the statuses in the current language', () => {
    expect(renderRow('dev', false, 'de').map((b) => b.textContent)).toEqual(['Idee?', 'In Arbeit?', 'Fertig?']);
  });
});

describe('a status explanation', () => {
  const tipOf = (button: HTMLElement) => document.getElementById(button.getAttribute('aria-describedby')!)!;

  it('describes its status button from outside it, with nothing focusable inside the button', () => {
    const buttons = renderRow('idea');
    expect(buttons.map((button) => tipOf(button).textContent)).toEqual([
      "Just a concept — you haven't started working on it yet.",
      'Actively in development — work is ongoing.',
      'Finished and shipped — project is done.',
    ]);
    for (const button of buttons) {
      expect(button.contains(tipOf(button))).toBe(false);
      expect(button.querySelector('button, a, input, [tabindex]')).toBeNull();
      expect(button.querySelector('.status-tip-btn')?.getAttribute('aria-hidden')).toBe('true');
      // The name is the status alone, the "?" left out.
      expect(screen.getByRole('button', { name: button.textContent.replace('?', '') })).toBe(button);
    }
  });

  it('shows only while the pointer is over the "?" or the keyboard is on the button', () => {
    const button = renderRow('idea')[1]!;
    const tip = tipOf(button);
    expect(tip.hidden).toBe(true);

    fireEvent.click(button);
    fireEvent.keyDown(button, { key: 'Enter' });
    expect(tip.hidden).toBe(true);

    fireEvent.mouseEnter(button.querySelector('.status-tip-btn')!);
    expect(tip.hidden).toBe(false);
    fireEvent.mouseLeave(button.querySelector('.status-tip-btn')!);
    expect(tip.hidden).toBe(true);

    act(() => button.focus());
    expect(tip.hidden).toBe(false);
    act(() => button.blur());
    expect(tip.hidden).toBe(true);
  });
});
