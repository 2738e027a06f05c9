import { useNavigate } from 'react-router';
import { LoadingScreen } from '../frame/LoadingScreen';
import { useProjects } from '../../stores/hooks';
import { NotFoundView } from './NotFoundView';
import { ProjectWorkspace } from './ProjectWorkspace';

/** The screen at "/project/:id": one project's ideas in four categories. */
export function ProjectScreen({ projectId, ideaId = null }: { projectId: string; ideaId?: string | null }) {
  const navigate = useNavigate();
  const { projects, loaded } = useProjects();

  if (!loaded) return <LoadingScreen />;
  const project = projects.find((candidate) => candidate.id === projectId);
  // Also when the project vanishes while shown, deleted on another device.
  if (!project) return <NotFoundView onBack={() => navigate('/')} />;
  return <ProjectWorkspace project={project} ideaId={ideaId} />;
}
