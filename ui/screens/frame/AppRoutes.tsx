import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes, useParams, useSearchParams } from 'react-router';
import { RegisterScreen } from '../auth/RegisterScreen';
import { SignInScreen } from '../auth/SignInScreen';
import { SignedInGuard, SignedOutGuard } from './guards';
import { LoadingScreen } from './LoadingScreen';

// The screens behind sign-in load on first use, so the script needed to show
// the sign-in screen stays small.
const HomeScreen = lazy(() => import('../home/HomeScreen').then((module) => ({ default: module.HomeScreen })));
const ProjectScreen = lazy(() =>
  import('../project/ProjectScreen').then((module) => ({ default: module.ProjectScreen })),
);
const SettingsScreen = lazy(() =>
  import('../settings/SettingsScreen').then((module) => ({ default: module.SettingsScreen })),
);

/**
 * Another project's route starts a fresh screen rather than carrying one
 * project's selection over; so does another `?idea=`, which the search uses to
 * open a project with one idea selected.
 */
function ProjectRoute() {
  const { id = '' } = useParams();
  const [query] = useSearchParams();
  const ideaId = query.get('idea');
  return <ProjectScreen key={`${id}?${ideaId ?? ''}`} projectId={id} ideaId={ideaId} />;
}

/**
 * The route table. Paths match without regard to case and ignore trailing
 * slashes; `:id` is one non-empty segment, handed over percent-decoded.
 */
export function AppRoutes() {
  return (
    <Suspense fallback={<LoadingScreen />}>
      <Routes>
        <Route
          path="/login"
          element={
            <SignedOutGuard>
              <SignInScreen />
            </SignedOutGuard>
          }
        />
        <Route
          path="/register"
          element={
            <SignedOutGuard>
              <RegisterScreen />
            </SignedOutGuard>
          }
        />
        <Route
          path="/"
          element={
            <SignedInGuard>
              <HomeScreen />
            </SignedInGuard>
          }
        />
        <Route
          path="/project/:id"
          element={
            <SignedInGuard>
              <ProjectRoute />
            </SignedInGuard>
          }
        />
        <Route
          path="/settings"
          element={
            <SignedInGuard>
              <SettingsScreen />
            </SignedInGuard>
          }
        />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </Suspense>
  );
}
