import { memo } from 'react';
import type { Idea } from '../../data/records';
import type { Translator } from '../../i18n';
import { PictureImage } from '../shared/PictureImage';
import { RefusedNotice, type RefusedLabels } from '../shared/RefusedNotice';

/** What a card or tile does. */
export interface IdeaActions {
  /** `byKeyboard` when the choice came from a key rather than a pointer. */
  onSelect: (idea: Idea, byKeyboard: boolean) => void;
  onToggle: (idea: Idea) => void;
  onDelete: (idea: Idea) => void;
  /** Sends the idea's writes that the cloud refused again. */
  onRetry: (idea: Idea) => void;
  /** Gives up the idea's writes that the cloud refused. */
  onDiscard: (idea: Idea) => void;
}

interface Props extends IdeaActions {
  idea: Idea;
  selected: boolean;
  /** Set when the cloud refused this idea's last write: it is kept here only. */
  refused: RefusedLabels | null;
  t: Translator;
}

function stateClasses(idea: Idea, selected: boolean): string {
  return `${idea.done ? ' done' : ''}${selected ? ' selected' : ''}`;
}

function CheckBox({ idea, onToggle, t }: Pick<Props, 'idea' | 'onToggle' | 't'>) {
  const name = t(idea.done ? 'idea.mark_not_done' : 'idea.mark_done', { title: idea.text });
  return (
    <button
      className={`idea-check${idea.done ? ' done' : ''}`}
      aria-label={name}
      aria-pressed={idea.done}
      onClick={() => onToggle(idea)}
    >
      {idea.done ? '✓' : ''}
    </button>
  );
}

/** The idea's title as the button that selects it; the style sheet stretches its target over the whole card. */
function OpenButton({ idea, selected, onSelect }: Pick<Props, 'idea' | 'selected' | 'onSelect'>) {
  return (
    // A click that a key made carries no pointer detail.
    <button
      className="card-open"
      type="button"
      aria-pressed={selected}
      onClick={(event) => onSelect(idea, event.detail === 0)}
    >
      {idea.text}
    </button>
  );
}

function RefusedMark({
  idea,
  labels,
  onRetry,
  onDiscard,
}: Pick<Props, 'idea' | 'onRetry' | 'onDiscard'> & { labels: RefusedLabels }) {
  return <RefusedNotice labels={labels} onRetry={() => onRetry(idea)} onDiscard={() => onDiscard(idea)} />;
}

// Memoized: a list holds thousands of these, and a change to one idea must not redraw the rest.
export const IdeaCard = memo(function IdeaCard({
  idea,
  selected,
  refused,
  t,
  onSelect,
  onToggle,
  onDelete,
  onRetry,
  onDiscard,
}: Props) {
  const pictures = idea.images?.length ?? 0;
  return (
    <div className={`idea-card${stateClasses(idea, selected)}`}>
      <CheckBox idea={idea} onToggle={onToggle} t={t} />
      <div className="idea-body">
        <p className={`idea-title${idea.done ? ' done' : ''}`}>
          <OpenButton idea={idea} selected={selected} onSelect={onSelect} />
        </p>
        {idea.description && <p className="idea-preview">{idea.description}</p>}
        {pictures > 0 && <p className="idea-preview">{`📷 ${pictures}`}</p>}
        {refused && <RefusedMark idea={idea} labels={refused} onRetry={onRetry} onDiscard={onDiscard} />}
      </div>
      <button
        className="idea-card-del"
        aria-label={t('app.delete_named', { name: idea.text })}
        onClick={() => onDelete(idea)}
      >
        ×
      </button>
    </div>
  );
});

export const IdeaTile = memo(function IdeaTile({
  idea,
  selected,
  refused,
  t,
  onSelect,
  onToggle,
  onDelete,
  onRetry,
  onDiscard,
}: Props) {
  const picture = idea.images?.[0];
  return (
    <div className={`idea-tile${stateClasses(idea, selected)}`}>
      <div className="idea-tile-top">
        <CheckBox idea={idea} onToggle={onToggle} t={t} />
        <button
          className="idea-card-del"
          style={{ opacity: 1, margin: 0 }}
          aria-label={t('app.delete_named', { name: idea.text })}
          onClick={() => onDelete(idea)}
        >
          ×
        </button>
      </div>
      {picture && <PictureImage className="idea-tile-img" picture={picture} alt="" />}
      <p className={`idea-tile-title${idea.done ? ' done' : ''}`}>
        <OpenButton idea={idea} selected={selected} onSelect={onSelect} />
      </p>
      {idea.description && <p className="idea-tile-desc">{idea.description}</p>}
      {refused && <RefusedMark idea={idea} labels={refused} onRetry={onRetry} onDiscard={onDiscard} />}
    </div>
  );
});
