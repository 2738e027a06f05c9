// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Link, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { memoryStores, WithStores } from '../../stores/testing/memoryStores';
import { ScreenErrorBoundary } from './ScreenErrorBoundary';

let consoleError: MockInstance<Console['error']>;
/** Whether the project list's screen throws; a test mends it before taking the way back. */
let listBroken = false;

beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  listBroken = false;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new Error('broken screen');
}

function ProjectList() {
  if (listBroken) throw new Error('broken list');
  return (
    <>
      <p>project list</p>
      <Link to="/broken">open broken</Link>
    </>
  );
}

/** The boundary around a route table, as the frame places it, with a link outside it like the frame's other parts. */
function show(path: string, lang = 'en') {
  const stores = memoryStores().stores;
  stores.settings.save({ lang });
  render(
    <WithStores stores={stores} path={path}>
      <Link to="/other">elsewhere</Link>
      <ScreenErrorBoundary>
        <Routes>
          <Route path="/" element={<ProjectList />} />
          <Route path="/broken" element={<Broken />} />
          <Route path="/other" element={<p>other screen</p>} />
        </Routes>
      </ScreenErrorBoundary>
    </WithStores>,
  );
}

const notice = () => screen.queryByRole('alert')?.textContent ?? null;
const loggedFailures = () => consoleError.mock.calls.filter(([first]) => first === '[Screen] rendering failed:');

describe('a screen that throws while rendering', () => {
  it.each([
    ['another route', '/broken', false],
    ['the project list itself, mended before the way back is taken', '/', true],
  ])('on %s shows the notice and its way back to the project list', (_case, path, listFails) => {
    listBroken = listFails;
    show(path);
    expect(notice()).toBe('⚠️Something went wrong while showing this screen.Back to projects');
    expect(loggedFailures()).toHaveLength(1);
    expect(loggedFailures()[0]?.[1]).toBeInstanceOf(Error);

    listBroken = false;

    fireEvent.click(screen.getByRole('button', { name: 'Back to projects' }));
    expect(notice()).toBeNull();
    expect(screen.getByText('project list')).toBeTruthy();
  });

  it('shows the notice in the current language', () => {
    show('/broken', 'de');
    expect(screen.getByText('Beim Anzeigen dieser Ansicht ist etwas schiefgelaufen.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Zurück zu den Projekten' })).toBeTruthy();
  });

  it('gives way to the next screen when the route changes by other means', () => {
    show('/broken');
    fireEvent.click(screen.getByText('elsewhere'));
    expect(notice()).toBeNull();
    expect(screen.getByText('other screen')).toBeTruthy();
  });

  it('shows the notice, once, when a navigation leads to it', () => {
    show('/');
    fireEvent.click(screen.getByText('open broken'));
    expect(notice()).toContain('Something went wrong while showing this screen.');
    expect(loggedFailures()).toHaveLength(1);
  });
});
