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
    const { container } = render(<SyncBadge status={status} unsent={0} t={makeTranslator('en')} />);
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
    ['syncing', 3, 'Changes not yet sent to the cloud: 3'],
    ['offline', 1, 'Changes not yet sent to the cloud: 1'],
    ['synced', 0, 'Every change is in the cloud'],
    ['offline', 0, null],
  ])('tells, while %s with %i unsent, in its tooltip: %s', (status, unsent, tooltip) => {
    const { container } = render(<SyncBadge status={status} unsent={unsent} t={makeTranslator('en')} />);
    expect(container.querySelector('div.sync-badge')?.getAttribute('title')).toBe(tooltip);
  });
});
