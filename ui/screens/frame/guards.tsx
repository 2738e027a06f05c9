import type { ReactNode } from 'react';
import { Navigate } from 'react-router';
import { LoadingScreen } from './LoadingScreen';
import { useSession } from '../../stores/hooks';

/** Shows its screen to a signed-in user; sends anyone else to the sign-in screen. */
export function SignedInGuard({ children }: { children: ReactNode }) {
  const { user, loading } = useSession();
  if (loading) return <LoadingScreen />;
  if (!user) return <Navigate to="/login" replace />;
  return children;
}

/** Shows its screen while nobody is signed in; sends a signed-in user home. */
export function SignedOutGuard({ children }: { children: ReactNode }) {
  const { user, loading } = useSession();
  if (loading) return <LoadingScreen />;
  if (user) return <Navigate to="/" replace />;
  return children;
}
