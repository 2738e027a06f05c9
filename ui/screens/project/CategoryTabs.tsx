import { CATEGORY_IDS, type CategoryId, type Project } from '../../data/records';
import { CATEGORY_EMOJI } from '../../theme';
import { useTranslator } from '../../stores/hooks';

export type ViewMode = 'list' | 'grid';

export const CARD_SIZE = { initial: 200, min: 120, max: 380, step: 10 } as const;

interface Props {
  project: Project;
  category: CategoryId;
  onTab: (category: CategoryId) => void;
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

/** The category tabs with their counts, and the view controls at the bar's right end. */
export function CategoryTabs({ project, category, onTab, viewMode, onViewMode, cardSize, onCardSize }: Props) {
  const t = useTranslator();
  return (
    <div className="tab-bar">
      {CATEGORY_IDS.map((id) => (
        <button key={id} className={`tab-btn${id === category ? ' active' : ''}`} onClick={() => onTab(id)}>
          {`${CATEGORY_EMOJI[id]} ${t(`categories.${id}`)}`}
          <span className="tab-count">{project.ideas[id].length}</span>
        </button>
      ))}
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
          <button className={`view-btn${viewMode === 'list' ? ' active' : ''}`} title={t('project.list_view')} onClick={() => onViewMode('list')}>
            <ListPicture />
          </button>
          <button className={`view-btn${viewMode === 'grid' ? ' active' : ''}`} title={t('project.grid_view')} onClick={() => onViewMode('grid')}>
            <GridPicture />
          </button>
        </div>
      </div>
    </div>
  );
}
