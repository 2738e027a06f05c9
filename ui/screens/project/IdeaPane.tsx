import { useMemo, type Ref } from 'react';
import type { CategoryId, Idea } from '../../data/records';
import { CATEGORY_EMOJI } from '../../theme';
import { useTranslator } from '../../stores/hooks';
import type { ViewMode } from './CategoryTabs';
import { IdeaCard, IdeaTile, type IdeaActions } from './IdeaItems';
import { QuickInput } from './QuickInput';
import { ItemBlocks } from '../shared/ItemBlocks';
import type { RefusedLabels } from '../shared/RefusedNotice';
import { itemsPerWindow, useDrawnCount } from '../shared/useDrawnCount';

/** The least height of a card in the list, in pixels: one line of title, no preview. */
const CARD_LEAST_HEIGHT = 50;

interface Props extends IdeaActions {
  /** The pane is the panel of the current category's tab. */
  panelId: string;
  tabId: string;
  /** The pane whose width is measured. */
  ref: Ref<HTMLDivElement>;
  category: CategoryId;
  ideas: readonly Idea[];
  selectedId: string | null;
  /** Ideas whose last write the cloud refused. */
  refusedIds: ReadonlySet<string>;
  viewMode: ViewMode;
  cardSize: number;
  collapsed: boolean;
  onShowList: () => void;
  /** The quick input, for the screen to focus. */
  quickRef: Ref<HTMLInputElement>;
  quickText: string;
  onQuickText: (text: string) => void;
  /** False when the idea was refused: its cloud document would be too large. */
  onAdd: (text: string) => boolean;
}

function EmptyCategory({ category }: { category: CategoryId }) {
  const t = useTranslator();
  return (
    <div style={{ textAlign: 'center', padding: '80px 0', gridColumn: '1/-1' }}>
      <div style={{ fontSize: 40, marginBottom: 12 }}>{CATEGORY_EMOJI[category]}</div>
      <p style={{ color: 'var(--text-muted)', fontSize: 13, fontWeight: 500 }}>
        {t('project.empty', { category: t(`categories.${category}`) })}
      </p>
    </div>
  );
}

function ShowListButton({ onClick }: { onClick: () => void }) {
  const t = useTranslator();
  return (
    <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', flex: 1 }}>
      <button
        className="btn-accent"
        title={t('project.show_list')}
        aria-label={t('project.show_list')}
        onClick={onClick}
        style={{
          width: 44,
          height: 44,
          borderRadius: '50%',
          fontSize: 22,
          padding: 0,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        +
      </button>
    </div>
  );
}

/** The ideas of the current category, as cards or tiles, with the quick input under them. */
export function IdeaPane({ ref, ...props }: Props) {
  const t = useTranslator();
  const { category, ideas, selectedId, viewMode, cardSize, collapsed } = props;
  const actions: IdeaActions = {
    onSelect: props.onSelect,
    onToggle: props.onToggle,
    onDelete: props.onDelete,
    onRetry: props.onRetry,
    onDiscard: props.onDiscard,
  };
  // One object per language, so the memoized items redraw only when their own mark changes.
  const labels = useMemo<RefusedLabels>(
    () => ({
      notSaved: t('app.not_saved_to_cloud'),
      retry: t('app.retry'),
      discard: t('refused.discard'),
      discardHint: t('refused.discard_hint'),
    }),
    [t],
  );
  const refusedOf = (idea: Idea) => (props.refusedIds.has(idea.id) ? labels : null);
  // Tiles are square, at least the card size across.
  const drawn = useDrawnCount(
    ideas.length,
    viewMode === 'grid'
      ? itemsPerWindow(cardSize, cardSize)
      : itemsPerWindow(Number.POSITIVE_INFINITY, CARD_LEAST_HEIGHT),
  );

  return (
    <div className="idea-pane" ref={ref} id={props.panelId} role="tabpanel" aria-labelledby={props.tabId}>
      {collapsed ? (
        <ShowListButton onClick={props.onShowList} />
      ) : (
        <>
          <div
            className={viewMode === 'grid' ? 'idea-grid' : 'idea-list'}
            style={
              viewMode === 'grid' ? { gridTemplateColumns: `repeat(auto-fill, minmax(${cardSize}px, 1fr))` } : undefined
            }
          >
            {viewMode === 'grid' ? (
              ideas
                .slice(0, drawn)
                .map((idea) => (
                  <IdeaTile
                    key={idea.id}
                    idea={idea}
                    selected={idea.id === selectedId}
                    refused={refusedOf(idea)}
                    t={t}
                    {...actions}
                  />
                ))
            ) : (
              <ItemBlocks
                items={ideas.slice(0, drawn)}
                render={(idea) => (
                  <IdeaCard
                    key={idea.id}
                    idea={idea}
                    selected={idea.id === selectedId}
                    refused={refusedOf(idea)}
                    t={t}
                    {...actions}
                  />
                )}
              />
            )}
            {ideas.length === 0 && <EmptyCategory category={category} />}
          </div>
          <QuickInput
            inputRef={props.quickRef}
            placeholder={t(`input_placeholder.${category}`)}
            text={props.quickText}
            onText={props.onQuickText}
            onAdd={props.onAdd}
            refusedNotice={t('app.too_large_for_cloud')}
          />
        </>
      )}
    </div>
  );
}
