import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { CategoryId, Idea, Project } from '../../data/records';
import { useProjects, useRefusedWrites, useStores, useTranslator } from '../../stores/hooks';
import { useShortcut } from '../shortcuts/useShortcut';
import { importPicture } from '../shared/pictures';
import { cardAfterRemoval, useFocusRescue } from '../shared/focusRescue';
import { useRefusalActions } from '../shared/RefusedNotice';
import { CARD_SIZE, CategoryTabs, panelId, tabId, type ViewMode } from './CategoryTabs';
import { EditProjectDialog } from './EditProjectDialog';
import { IdeaDetailPane } from './IdeaDetailPane';
import { IdeaPane } from './IdeaPane';
import {
  choosingPictures,
  CLOSED_EDIT,
  clickIdea,
  newIdeaFitsInCloud,
  pictureRoom,
  planSave,
  refusedSave,
  savedEdit,
  storedIdea,
  withoutPicture,
  withPicture,
  withPictureRefused,
  withText,
  type IdeaEdit,
  type IdeaPlace,
} from './ideaEdit';
import { openingView } from './openingView';
import { PaneDivider } from './PaneDivider';
import { isCollapsed } from './paneWidth';
import { PictureViewer } from './PictureViewer';
import { ProjectHeader } from './ProjectHeader';
import { useMeasuredWidth } from './useMeasuredWidth';
import { usePaneDrag } from './usePaneDrag';

/** The workspace of one existing project; all its state starts afresh when it is shown, with `ideaId` selected if given. */
export function ProjectWorkspace({ project, ideaId = null }: { project: Project; ideaId?: string | null }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { store } = useProjects();
  const { undo, edits } = useStores();
  const [opening] = useState(() => openingView(project, ideaId));
  const [category, setCategory] = useState<CategoryId>(opening.category);
  const [quickText, setQuickText] = useState('');
  const [edit, showEdit] = useState<IdeaEdit>(opening.edit);
  const [viewedPicture, setViewedPicture] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<ViewMode>('list');
  const [cardSize, setCardSize] = useState<number>(CARD_SIZE.initial);
  const [editingProject, setEditingProject] = useState(false);
  const { width: detailWidth, startDrag, moveByKey } = usePaneDrag();
  const idPrefix = useId();
  const detailId = `${idPrefix}-detail`;
  const ideaPaneRef = useRef<HTMLDivElement>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const focusTitle = useRef(false);
  const quickField = useRef<HTMLInputElement>(null);
  const focusQuick = useRef(false);
  const ideaPaneWidth = useMeasuredWidth(ideaPaneRef);

  // The edit as it stands is held here first and drawn from the state: the
  // imports below outlive the render that started them, and a save may come
  // from outside any render (closing the window, a sign-out).
  const editRef = useRef(edit);
  const setEdit = useCallback((change: (current: IdeaEdit) => IdeaEdit) => {
    editRef.current = change(editRef.current);
    showEdit(editRef.current);
  }, []);

  const ideas = project.ideas[category];
  const selected = edit.selected;
  const closeDetail = () => setEdit(() => CLOSED_EDIT);
  const projectId = project.id;
  const place: IdeaPlace = { projectId, categoryId: category };

  /**
   * Saves what the pane holds, as "Save" does, writing only the fields
   * changed since it opened or last saved. An edit the cloud would refuse is
   * not saved and keeps the pane, with the notice, where the caller can stay
   * (`canStay`: it then gets false); where it cannot (the window closing, a
   * sign-out, the screen going), the fields that fit are saved and the rest
   * is lost with the pane.
   */
  const saveEdit = useCallback(
    (canStay: boolean): boolean => {
      const current = editRef.current;
      const stored = current.selected && storedIdea(store.projects, projectId, current.selected.id);
      // Nothing is open, or the idea has gone elsewhere: there is nothing to save it to.
      if (!stored) return true;
      const { changes, complete } = planSave(current, stored.idea, { projectId, categoryId: stored.categoryId });
      if (!complete && canStay) {
        setEdit(refusedSave);
        return false;
      }
      if (Object.keys(changes).length > 0) {
        store.updateIdea(projectId, stored.categoryId, stored.idea.id, changes);
        setEdit((now) => savedEdit(now, changes));
      }
      if (!complete) setEdit(refusedSave);
      return true;
    },
    [store, projectId, setEdit],
  );

  // Ways out of the pane that nothing here sees: the window closing and a change of account.
  const open = selected !== null;
  useEffect(() => (open ? edits.register(() => saveEdit(false)) : undefined), [edits, open, saveEdit]);

  // Leaving the screen (Back, another address) saves too; `saveEdit` keeps its identity, so this runs on the way out.
  useEffect(() => () => void saveEdit(false), [saveEdit]);

  /** Another category: the open edit is saved first, and the tab stays when the cloud would refuse it. */
  const chooseTab = (next: CategoryId): boolean => {
    if (!saveEdit(true)) return false;
    setCategory(next);
    closeDetail();
    return true;
  };

  useShortcut('category', (next) => {
    if (chooseTab(next)) document.getElementById(tabId(idPrefix, next))?.focus();
    return true;
  });

  // The quick input is there once the pane is wide enough to show the list; an open detail may have to make room.
  useShortcut('new', () => {
    if (isCollapsed(ideaPaneWidth)) {
      if (!saveEdit(true)) return true;
      focusQuick.current = true;
      closeDetail();
    } else {
      quickField.current?.focus();
    }
    return true;
  });

  useEffect(() => {
    if (!focusQuick.current || !quickField.current) return;
    focusQuick.current = false;
    quickField.current.focus();
  });

  // The handlers of every card keep their identity from render to render, so
  // a change to one idea redraws that card alone.
  const selectIdea = useCallback(
    (idea: Idea, byKeyboard: boolean) => {
      if (!saveEdit(true)) return;
      focusTitle.current = byKeyboard;
      setEdit((current) => clickIdea(current, idea));
    },
    [saveEdit, setEdit],
  );

  // An idea chosen from the keyboard is for editing: its title takes the focus once the pane is open.
  useEffect(() => {
    if (!focusTitle.current) return;
    focusTitle.current = false;
    titleField.current?.focus();
  });

  const toggleIdea = useCallback(
    (idea: Idea) => store.toggleIdea(projectId, category, idea.id),
    [store, projectId, category],
  );

  const { refused } = useRefusedWrites();
  const refusedIds = useMemo(() => {
    const prefix = `${projectId}/`;
    return new Set(
      [...refused.keys()].filter((target) => target.startsWith(prefix)).map((target) => target.slice(prefix.length)),
    );
  }, [refused, projectId]);
  const settle = useRefusalActions();
  const retryIdea = useCallback((idea: Idea) => settle.retry(`${projectId}/${idea.id}`), [settle, projectId]);
  const discardIdea = useCallback((idea: Idea) => settle.discard(`${projectId}/${idea.id}`), [settle, projectId]);

  const rescueFocus = useFocusRescue();
  /**
   * The focus's next place once a card it may be in has gone: a neighbouring
   * card, else the screen's heading (not the quick input, where Ctrl+Z would
   * be the field's own undo instead of the deletion's).
   */
  const focusNear = useCallback(
    (card: Element | null) => {
      const neighbour = cardAfterRemoval(card);
      rescueFocus(() => neighbour ?? document.querySelector<HTMLElement>('h1'));
    },
    [rescueFocus],
  );

  const deleteIdea = useCallback(
    (idea: Idea) => {
      focusNear(document.activeElement);
      setEdit((current) => (current.selected?.id === idea.id ? CLOSED_EDIT : current));
      undo.offer(store.deleteIdea(projectId, category, idea.id));
    },
    [store, undo, projectId, category, focusNear, setEdit],
  );

  const selectedCard = () => document.querySelector<HTMLElement>('.card-open[aria-pressed="true"]');

  // The pane's own close gives the focus back to the card that opened it.
  const closePane = () => {
    if (!saveEdit(true)) return;
    const opener = selectedCard();
    rescueFocus(() => opener);
    closeDetail();
  };

  const addIdea = (text: string): boolean => {
    if (!newIdeaFitsInCloud(text, place)) return false;
    store.addIdea(project.id, category, text);
    return true;
  };

  const deleteSelected = () => {
    focusNear(selectedCard());
    if (selected) undo.offer(store.deleteIdea(project.id, category, selected.id));
    closeDetail();
  };

  useShortcut('delete-selected', () => {
    if (!selected) return false;
    deleteSelected();
    return true;
  });

  // One file at a time, each shrunk to the room the pictures before it have
  // left, and no larger than the idea's cloud document still allows.
  const addPictures = async (files: File[]) => {
    const ideaId = selected?.id;
    if (ideaId === undefined) return;
    setEdit((current) => choosingPictures(current, place));
    let held = editRef.current;
    for (const file of files) {
      if (editRef.current.selected?.id !== ideaId) return;
      const room = pictureRoom(held, place);
      const result = await importPicture(file, room.bytes);
      if (result.status === 'added') {
        held = { ...held, pictures: [...held.pictures, result.dataUrl] };
        setEdit((current) => withPicture(current, ideaId, result.dataUrl, place));
      } else if (result.status === 'too-large') {
        setEdit((current) => withPictureRefused(current, ideaId, room));
      }
    }
  };

  return (
    <div className="page">
      <ProjectHeader
        project={project}
        onBack={() => {
          if (saveEdit(true)) void navigate('/');
        }}
        onEdit={() => setEditingProject(true)}
      />
      <main className="project-main">
        <CategoryTabs
          idPrefix={idPrefix}
          project={project}
          category={category}
          onTab={chooseTab}
          viewMode={viewMode}
          onViewMode={setViewMode}
          cardSize={cardSize}
          onCardSize={setCardSize}
        />
        <div className="split-view">
          <IdeaPane
            panelId={panelId(idPrefix)}
            tabId={tabId(idPrefix, category)}
            ref={ideaPaneRef}
            category={category}
            ideas={ideas}
            selectedId={selected?.id ?? null}
            refusedIds={refusedIds}
            viewMode={viewMode}
            cardSize={cardSize}
            collapsed={isCollapsed(ideaPaneWidth)}
            onShowList={() => {
              if (saveEdit(true)) closeDetail();
            }}
            onSelect={selectIdea}
            onToggle={toggleIdea}
            onDelete={deleteIdea}
            onRetry={retryIdea}
            onDiscard={discardIdea}
            quickRef={quickField}
            quickText={quickText}
            onQuickText={setQuickText}
            onAdd={addIdea}
          />
          {selected && (
            <PaneDivider
              width={detailWidth}
              paneId={detailId}
              label={t('app.detail')}
              onDragStart={startDrag}
              onKey={moveByKey}
            />
          )}
          <IdeaDetailPane
            id={detailId}
            titleRef={titleField}
            edit={edit}
            width={detailWidth}
            onTitle={(title) => setEdit((current) => withText(current, { title }, place))}
            onDescription={(description) => setEdit((current) => withText(current, { description }, place))}
            onAddPictures={(files) => void addPictures(files)}
            onRemovePicture={(index) => setEdit((current) => withoutPicture(current, index, place))}
            onViewPicture={setViewedPicture}
            pictureNotice={edit.pictureTooLarge ? t('app.image_too_large') : null}
            sizeNotice={edit.tooLargeForCloud ? t('app.too_large_for_cloud') : null}
            onClose={closePane}
            onDelete={deleteSelected}
            onSave={() => saveEdit(true)}
          />
        </div>
      </main>
      {viewedPicture !== null && <PictureViewer picture={viewedPicture} onClose={() => setViewedPicture(null)} />}
      {editingProject && (
        <EditProjectDialog
          project={project}
          onSave={(changes) => {
            store.updateProject(project.id, changes);
            setEditingProject(false);
          }}
          onClose={() => setEditingProject(false)}
        />
      )}
    </div>
  );
}
