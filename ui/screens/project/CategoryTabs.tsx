import type { KeyboardEvent } from 'react';
import { CATEGORY_IDS, type CategoryId, type Project } from '../../data/records';
import { CATEGORY_EMOJI } from '../../theme';
import { useTranslator } from '../../stores/hooks';

export type ViewMode = 'list' | 'grid';

export const CARD_SIZE = { initial: 200, min: 120, max: 380, step: 10 } as const;

interface Props {
  /** The ids of the tabs and of the panel they show: `${idPrefix}-tab-<category>`, `${idPrefix}-panel`. */
  idPrefix: string;
  project: Project;
  category: CategoryId;
  /** False when the tab stays: the open edit could not be saved. */
  onTab: (category: CategoryId) => boolean;
  viewMode: ViewMode;
  onViewMode: (mode: ViewMode) => void;
  cardSize: number;
  onCardSize: (size: number) => void;
}

function ListPicture() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" fill="currentColor" aria-hidden="true">
      {[1, 6, 11].map((y) => (
        <rect key={y} x="0" y={y} width="14" height="2" rx="1" />
      ))}
    </svg>
  );
}

function GridPicture() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" fill="currentColor" aria-hidden="true">
      {[
        [0, 0],
        [8, 0],
        [0, 8],
        [8, 8],
      ].map(([x, y]) => (
        <rect key={`${x},${y}`} x={x} y={y} width="6" height="6" rx="1.5" />
      ))}
    </svg>
  );
}

export const tabId = (idPrefix: string, category: CategoryId) => `${idPrefix}-tab-${category}`;
export const panelId = (idPrefix: string) => `${idPrefix}-panel`;

/** The category the arrows, Home or End lead to from `current`, wrapping at the ends; null for other keys. */
export function categoryAfterKey(current: CategoryId, key: string): CategoryId | null {
  const index = CATEGORY_IDS.indexOf(current);
  const last = CATEGORY_IDS.length - 1;
  const next = {
    ArrowRight: index === last ? 0 : index + 1,
    ArrowLeft: index === 0 ? last : index - 1,
    Home: 0,
    End: last,
  }[key];
  return next === undefined ? null : (CATEGORY_IDS[next] ?? null);
}

/**
 * The category tabs with their counts, and the view controls at the bar's
 * right end. Only the current tab is in the Tab order; the arrows, Home and
 * End choose another and move the focus with it.
 */
export function CategoryTabs({
  idPrefix,
  project,
  category,
  onTab,
  viewMode,
  onViewMode,
  cardSize,
  onCardSize,
}: Props) {
  const t = useTranslator();
  const onKey = (event: KeyboardEvent) => {
    const next = categoryAfterKey(category, event.key);
    if (next === null) return;
    event.preventDefault();
    if (onTab(next)) document.getElementById(tabId(idPrefix, next))?.focus();
  };
  return (
    <div className="tab-bar">
      <div className="tab-list" role="tablist" onKeyDown={onKey}>
        {CATEGORY_IDS.map((id) => (
          <button
            key={id}
            id={tabId(idPrefix, id)}
            className={`tab-btn${id === category ? ' active' : ''}`}
            role="tab"
            aria-selected={id === category}
            aria-controls={panelId(idPrefix)}
            tabIndex={id === category ? 0 : -1}
            onClick={() => onTab(id)}
          >
            {`${CATEGORY_EMOJI[id]} ${t(`categories.${id}`)}`}
            <span className="tab-count">{project.ideas[id].length}</span>
          </button>
        ))}
      </div>
      <div style={{ flex: 1 }} />
      <div className="view-controls">
        {viewMode === 'grid' && (
          <div className="card-size-slider">
            <span className="card-size-label" aria-hidden="true">
              ⊞
            </span>
            <input
              className="size-range"
              type="range"
              min={CARD_SIZE.min}
              max={CARD_SIZE.max}
              step={CARD_SIZE.step}
              value={cardSize}
              title={t('project.card_size')}
              aria-label={t('project.card_size')}
              onChange={(event) => onCardSize(Number(event.target.value))}
            />
            <span className="card-size-label" aria-hidden="true">
              ⊟
            </span>
          </div>
        )}
        <div className="view-toggle">
          <button
            className={`view-btn${viewMode === 'list' ? ' active' : ''}`}
            title={t('project.list_view')}
            aria-pressed={viewMode === 'list'}
            onClick={() => onViewMode('list')}
          >
            <ListPicture />
          </button>
          <button
            className={`view-btn${viewMode === 'grid' ? ' active' : ''}`}
            title={t('project.grid_view')}
            aria-pressed={viewMode === 'grid'}
            onClick={() => onViewMode('grid')}
          >
            <GridPicture />
          </button>
        </div>
      </div>
    </div>
  );
}
