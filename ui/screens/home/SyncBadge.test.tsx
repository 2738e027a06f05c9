// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { makeTranslator } from '../../i18n';
import { SyncBadge } from './SyncBadge';

afterEach(cleanup);

describe('SyncBadge', () => {
  it.each([
    ['synced', 'var(--status-rdy)', 'sync-dot', 'Synced'],
    ['syncing', 'var(--accent)', 'sync-dot syncing', 'Syncing…'],
    ['offline', '#FF5555', 'sync-dot', 'Offline'],
    ['idle', 'var(--text-muted)', 'sync-dot', 'Idle'],
    ['paused', 'var(--text-muted)', 'sync-dot', 'Idle'],
  ])('shows %s with its dot and word', (status, background, className, text) => {
    const { container } = render(<SyncBadge status={status} unsent={0} refused={0} t={makeTranslator('en')} />);
    const badge = container.querySelector('div.sync-badge')!;
    const dot = badge.firstElementChild as HTMLElement;
    const expected = document.createElement('span');
    expected.style.background = background;
    expect(dot.tagName).toBe('SPAN');
    expect(dot.className).toBe(className);
    expect(dot.style.background).toBe(expected.style.background);
    expect(dot.style.background).not.toBe('');
    expect(badge.textContent).toBe(text);
  });

  it.each([
    ['syncing', 3, 0, 'Changes not yet sent to the cloud: 3'],
    ['offline', 1, 0, 'Changes not yet sent to the cloud: 1'],
    ['synced', 0, 0, 'Every change is in the cloud'],
    ['offline', 0, 0, null],
    ['synced', 0, 2, null],
    ['syncing', 1, 2, 'Changes not yet sent to the cloud: 1'],
  ])('tells, while %s with %i unsent and %i refused, in its tooltip: %s', (status, unsent, refused, tooltip) => {
    const { container } = render(
      <SyncBadge status={status} unsent={unsent} refused={refused} t={makeTranslator('en')} />,
    );
    expect(container.querySelector('div.sync-badge')?.getAttribute('title')).toBe(tooltip);
  });

  it.each([
    [0, 'en', null],
    [2, 'en', '\u26a0 Refused by the cloud: 2'],
    [1, 'de', '\u26a0 Von der Cloud abgelehnt: 1'],
  ])('beside it, with %i refused, in %s, offers the list of them: %s', (refused, lang, text) => {
    const { container } = render(<SyncBadge status="synced" unsent={0} refused={refused} t={makeTranslator(lang)} />);
    expect(container.querySelector('div.sync-badge')?.textContent).toBe(lang === 'de' ? 'Synchronisiert' : 'Synced');
    expect(container.querySelector('button.sync-refused')?.textContent ?? null).toBe(text);
  });
});
