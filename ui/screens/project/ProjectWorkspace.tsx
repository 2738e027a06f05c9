import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { CategoryId, Idea, Project } from '../../data/records';
import { useProjects, useTranslator } from '../frame/stores';
import { importPicture, remainingPictureBudget } from '../shared/pictures';
import { CARD_SIZE, CategoryTabs, type ViewMode } from './CategoryTabs';
import { EditProjectDialog } from './EditProjectDialog';
import { IdeaDetailPane } from './IdeaDetailPane';
import { IdeaPane } from './IdeaPane';
import { CLOSED_EDIT, clickIdea, ideaChanges, savedEdit, withoutPicture, withPicture, withPictureRefused, type IdeaEdit } from './ideaEdit';
import { isCollapsed } from './paneWidth';
import { PictureViewer } from './PictureViewer';
import { ProjectHeader } from './ProjectHeader';
import { useMeasuredWidth } from './useMeasuredWidth';
import { usePaneDrag } from './usePaneDrag';

/** The workspace of one existing project; all its state starts afresh when it is shown. */
export function ProjectWorkspace({ project }: { project: Project }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { store } = useProjects();
  const [category, setCategory] = useState<CategoryId>('features');
  const [quickText, setQuickText] = useState('');
  const [edit, setEdit] = useState<IdeaEdit>(CLOSED_EDIT);
  const [viewedPicture, setViewedPicture] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<ViewMode>('list');
  const [cardSize, setCardSize] = useState<number>(CARD_SIZE.initial);
  const [editingProject, setEditingProject] = useState(false);
  const { width: detailWidth, startDrag } = usePaneDrag();
  const ideaPaneRef = useRef<HTMLDivElement>(null);
  const ideaPaneWidth = useMeasuredWidth(ideaPaneRef);

  // The imports below outlive the render that started them and need the edit as it stands.
  const editRef = useRef(edit);
  useEffect(() => {
    editRef.current = edit;
  });

  const ideas = project.ideas[category];
  const selected = edit.selected;
  const closeDetail = () => setEdit(CLOSED_EDIT);
  const projectId = project.id;

  const chooseTab = (next: CategoryId) => {
    setCategory(next);
    closeDetail();
  };

  // The handlers of every card keep their identity from render to render, so
  // a change to one idea redraws that card alone.
  const selectIdea = useCallback((idea: Idea) => setEdit((current) => clickIdea(current, idea)), []);

  const toggleIdea = useCallback(
    (idea: Idea) => store.toggleIdea(projectId, category, idea.id),
    [store, projectId, category],
  );

  const deleteIdea = useCallback(
    (idea: Idea) => {
      setEdit((current) => (current.selected?.id === idea.id ? CLOSED_EDIT : current));
      store.deleteIdea(projectId, category, idea.id);
    },
    [store, projectId, category],
  );

  const saveIdea = () => {
    if (!selected) return;
    store.updateIdea(project.id, category, selected.id, ideaChanges(edit));
    setEdit(savedEdit);
  };

  const deleteSelected = () => {
    if (selected) store.deleteIdea(project.id, category, selected.id);
    closeDetail();
  };

  // One file at a time, each shrunk to the room the pictures before it have left.
  const addPictures = async (files: File[]) => {
    const ideaId = selected?.id;
    if (ideaId === undefined) return;
    setEdit((current) => ({ ...current, pictureTooLarge: false }));
    let held = edit.pictures;
    for (const file of files) {
      if (editRef.current.selected?.id !== ideaId) return;
      const result = await importPicture(file, remainingPictureBudget(held));
      if (result.status === 'added') {
        held = [...held, result.dataUrl];
        setEdit((current) => withPicture(current, ideaId, result.dataUrl));
      } else if (result.status === 'too-large') {
        setEdit((current) => withPictureRefused(current, ideaId));
      }
    }
  };

  return (
    <div className="page">
      <ProjectHeader project={project} onBack={() => navigate('/')} onEdit={() => setEditingProject(true)} />
      <CategoryTabs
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
          paneRef={ideaPaneRef}
          category={category}
          ideas={ideas}
          selectedId={selected?.id ?? null}
          viewMode={viewMode}
          cardSize={cardSize}
          collapsed={isCollapsed(ideaPaneWidth)}
          onShowList={closeDetail}
          onSelect={selectIdea}
          onToggle={toggleIdea}
          onDelete={deleteIdea}
          quickText={quickText}
          onQuickText={setQuickText}
          onAdd={(text) => store.addIdea(project.id, category, text)}
        />
        {selected && <div className="pane-divider" onMouseDown={startDrag} />}
        <IdeaDetailPane
          edit={edit}
          width={detailWidth}
          onTitle={(title) => setEdit((current) => ({ ...current, title }))}
          onDescription={(description) => setEdit((current) => ({ ...current, description }))}
          onAddPictures={(files) => void addPictures(files)}
          onRemovePicture={(index) => setEdit((current) => withoutPicture(current, index))}
          onViewPicture={setViewedPicture}
          pictureNotice={edit.pictureTooLarge ? t('app.image_too_large') : null}
          onClose={closeDetail}
          onDelete={deleteSelected}
          onSave={saveIdea}
        />
      </div>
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
