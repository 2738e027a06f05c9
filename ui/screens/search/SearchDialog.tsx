import { useId, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { isPicture } from '../../data/records';
import type { Translator } from '../../i18n';
import { search, segments, type Highlighted, type SearchIndex } from '../../search/searchIndex';
import { useModalFocus } from '../shared/useModalFocus';
import { allOptions, groupOptions, moveActive, type SearchOption } from './searchOptions';

interface Props {
  index: SearchIndex;
  lang: string;
  t: Translator;
  onOpen: (option: SearchOption) => void;
  onClose: () => void;
}

function Marked({ value }: { value: Highlighted }) {
  return <>{segments(value).map((part, i) => (part.marked ? <mark key={i}>{part.text}</mark> : part.text))}</>;
}

/** The announcement of how many results there are, with the plural form of the language. */
export function countText(t: Translator, lang: string, total: number): string {
  if (total === 0) return t('search.no_results');
  const form = new Intl.PluralRules(lang).select(total);
  const key = form === 'one' || form === 'few' || form === 'many' ? form : 'other';
  return t(`search.count_${key}`, { count: total });
}

/**
 * The search over every project and idea: a field over a list of results
 * grouped by project. The field keeps the focus; the arrow keys move the
 * active result, Enter or a click opens it. Escape, the focus kept inside and
 * given back on closing are those of every dialog.
 */
export function SearchDialog({ index, lang, t, onOpen, onClose }: Props) {
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const dialog = useRef<HTMLDivElement>(null);
  useModalFocus(dialog, onClose);
  const id = useId();
  const titleId = `${id}-title`;
  const listId = `${id}-list`;
  const optionId = (option: SearchOption) => `${id}-${option.key}`;

  const results = useMemo(() => search(index, query), [index, query]);
  const options = useMemo(() => allOptions(results), [results]);
  const current = options[Math.min(active, options.length - 1)];

  const moveTo = (next: number) => {
    setActive(next);
    const option = options[next];
    if (option) document.getElementById(optionId(option))?.scrollIntoView({ block: 'nearest' });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      moveTo(moveActive(Math.min(active, options.length - 1), event.key === 'ArrowDown' ? 1 : -1, options.length));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (current) onOpen(current);
    }
  };

  const closeOnOverlay = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  const blank = query.trim() === '';
  let status = blank ? '' : countText(t, lang, results.total);
  if (results.total > options.length) status += ` · ${t('search.first_shown', { shown: options.length })}`;

  return (
    <div className="modal-overlay search-overlay" onMouseDown={closeOnOverlay}>
      <div ref={dialog} className="modal search-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} className="modal-title search-title">
          {t('search.title')}
        </h2>
        <input
          className="auth-input search-input"
          type="text"
          role="combobox"
          aria-autocomplete="list"
          aria-expanded={options.length > 0}
          aria-controls={listId}
          aria-activedescendant={current ? optionId(current) : undefined}
          aria-labelledby={titleId}
          spellCheck={false}
          autoComplete="off"
          placeholder={t('search.placeholder')}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setActive(0);
          }}
          onKeyDown={onKeyDown}
        />
        <div role="status" aria-live="polite" aria-atomic="true" className="search-count">
          {status}
        </div>
        <div id={listId} role="listbox" aria-label={t('search.results')} className="search-results">
          {results.groups.map((group) => {
            const groupId = `${id}-g-${group.project.id}`;
            return (
              <div key={group.project.id} role="group" aria-labelledby={groupId} className="search-group">
                <div id={groupId} className="search-group-title">
                  <span className="search-group-icon" aria-hidden="true">
                    {isPicture(group.project.emoji) ? <img src={group.project.emoji} alt="" /> : group.project.emoji}
                  </span>
                  <span>
                    <Marked value={group.name} />
                  </span>
                </div>
                {groupOptions(group).map((option) => (
                  <div
                    key={option.key}
                    id={optionId(option)}
                    role="option"
                    aria-selected={option.key === current?.key}
                    className="search-option"
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => onOpen(option)}
                  >
                    <span className="search-option-title">
                      {option.ideaId === null ? t('search.open_project') : <Marked value={option.title} />}
                    </span>
                    {option.category && (
                      <span className="search-option-category">{t(`categories.${option.category}`)}</span>
                    )}
                    {option.description && (
                      <span className="search-option-desc">
                        <Marked value={option.description} />
                      </span>
                    )}
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
