import { useCallback, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import logoUrl from '../../assets/logo.png';
import { greetingsFor } from '../../i18n';
import { useOutbox, useProjects, useSession, useSettings, useStores, useSync, useTranslator } from '../../stores/hooks';
import { useShortcut } from '../shortcuts/useShortcut';
import { gridBlockSize, ItemBlocks } from '../shared/ItemBlocks';
import { itemsPerWindow, useDrawnCount } from '../shared/useDrawnCount';
import { useGridColumns } from '../shared/useGridColumns';
import { ScreenHeading } from '../shared/ScreenHeading';
import { SignOutButton } from '../settings/SignOutDialog';
import { cardAfterRemoval, useFocusRescue } from '../shared/focusRescue';
import { useRefusalActions } from '../shared/RefusedNotice';
import { statusName } from '../shared/status';
import { NewProjectDialog } from './NewProjectDialog';
import { ProjectCard } from './ProjectCard';
import { EMPTY_DRAFT, projectFromDraft, type ProjectDraft } from './projectDraft';
import { filterProjects, PROJECT_FILTERS, type ProjectFilter } from './projectList';
import { SyncBadge } from './SyncBadge';
import { useGreeting } from './useGreeting';

const projectPath = (projectId: string) => `/project/${encodeURIComponent(projectId)}`;

/** A project card's least size in the grid, in pixels: the column minimum, and one line of name and status. */
const CARD_LEAST = { width: 260, height: 80 } as const;
/** The grid's gap and the content column's side padding (the sheet's `.project-grid` and `.main`), in pixels. */
const GRID_GAP = 14;
const MAIN_SIDE_PADDING = 2 * 36;

/** The columns the grid will have in this window, until it has been laid out. */
const expectedColumns = () =>
  Math.max(1, Math.floor((innerWidth - MAIN_SIDE_PADDING + GRID_GAP) / (CARD_LEAST.width + GRID_GAP)));

/** The list of the user's projects at "/". */
export function HomeScreen() {
  const navigate = useNavigate();
  const t = useTranslator();
  const { settings } = useSettings();
  const { user } = useSession();
  const { status } = useSync();
  const { unsent, refused } = useOutbox();
  const { retry: retryProject, discard: discardProject } = useRefusalActions();
  const { projects, loaded, store } = useProjects();

  const greetings = greetingsFor(settings.lang);
  const greeting = useGreeting(greetings.length);
  const [filter, setFilter] = useState<ProjectFilter>('all');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [draft, setDraft] = useState<ProjectDraft>(EMPTY_DRAFT);
  const grid = useRef<HTMLDivElement>(null);
  const columns = useGridColumns(grid, expectedColumns);

  const { undo } = useStores();
  // Stable, so a card redraws only when its own project changes.
  const rescueFocus = useFocusRescue();
  const deleteProject = useCallback(
    (projectId: string) => {
      // The focus was on the deleted card's "×": it moves to a neighbouring card, else to the heading.
      const neighbour = cardAfterRemoval(document.activeElement);
      rescueFocus(() => neighbour ?? document.querySelector<HTMLElement>('h1'));
      undo.offer(store.deleteProject(projectId));
    },
    [store, undo, rescueFocus],
  );

  useShortcut('new', () => {
    setDialogOpen(true);
    return true;
  });

  const create = () => {
    const fields = projectFromDraft(draft);
    if (!fields) return;
    const id = store.addProject(fields.name, fields.icon, fields.status, fields.description);
    setDialogOpen(false);
    setDraft(EMPTY_DRAFT);
    void navigate(projectPath(id));
  };

  const shown = filterProjects(projects, filter);
  const drawn = useDrawnCount(shown.length, itemsPerWindow(CARD_LEAST.width, CARD_LEAST.height));
  const filterLabel = (option: ProjectFilter) =>
    option === 'all' ? `${t('app.all')} (${projects.length})` : statusName(t, option);

  return (
    <div className="page">
      <header className="header">
        <div className="header-left">
          <img className="header-logo-img" src={logoUrl} alt="Corvane" decoding="async" />
        </div>
        <div className="header-right">
          <SyncBadge status={status} unsent={unsent} refused={refused.size} t={t} />
          <span className="user-email">{user?.displayName || user?.email}</span>
          <button className="btn-ghost" onClick={() => navigate('/settings')}>
            {t('app.settings')}
          </button>
          <SignOutButton label={t('app.sign_out')} />
        </div>
      </header>
      <main className="main">
        <div className={greeting.visible ? 'home-greeting visible' : 'home-greeting'}>{greetings[greeting.index]}</div>
        <div className="page-top">
          <div style={{ display: 'flex', alignItems: 'center', gap: 20 }}>
            <ScreenHeading className="section-title">{t('app.projects')}</ScreenHeading>
            <div className="filter-bar">
              {PROJECT_FILTERS.map((option) => (
                <button
                  key={option}
                  className={option === filter ? 'filter-btn active' : 'filter-btn'}
                  aria-pressed={option === filter}
                  onClick={() => setFilter(option)}
                >
                  {filterLabel(option)}
                </button>
              ))}
            </div>
          </div>
          <button className="btn-accent" onClick={() => setDialogOpen(true)}>
            {t('app.new_project')}
          </button>
        </div>
        {!loaded && <p className="text-muted">{t('app.loading')}</p>}
        <div className="project-grid" ref={grid}>
          <ItemBlocks
            items={shown.slice(0, drawn)}
            size={gridBlockSize(columns)}
            render={(project) => (
              <ProjectCard
                key={project.id}
                project={project}
                t={t}
                path={projectPath(project.id)}
                onDelete={deleteProject}
                refused={refused.has(project.id)}
                onRetry={retryProject}
                onDiscard={discardProject}
              />
            )}
          />
        </div>
        {loaded && shown.length === 0 && (
          <p className="text-muted">
            {filter === 'all' ? t('home.empty_title') : t('home.no_filter', { filter: statusName(t, filter) })}
          </p>
        )}
      </main>
      {dialogOpen && (
        <NewProjectDialog
          draft={draft}
          onChange={(changes) => setDraft((current) => ({ ...current, ...changes }))}
          onCreate={create}
          onClose={() => setDialogOpen(false)}
          t={t}
        />
      )}
    </div>
  );
}
