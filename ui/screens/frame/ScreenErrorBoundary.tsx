import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useTranslator } from '../../stores/hooks';

/** What a screen that failed to render leaves in its place: a short notice and the way back to the list. */
function ScreenFailed() {
  const t = useTranslator();
  const navigate = useNavigate();
  return (
    <div role="alert" className="page" style={{ alignItems: 'center', justifyContent: 'center', gap: 16, padding: 24 }}>
      <span style={{ fontSize: 40 }} aria-hidden="true">
        ⚠️
      </span>
      <p style={{ color: 'var(--text-muted)', fontSize: 15, textAlign: 'center', maxWidth: 420 }}>
        {t('app.screen_failed')}
      </p>
      <button type="button" className="btn-accent" onClick={() => navigate('/')}>
        {t('app.back_to_projects')}
      </button>
    </div>
  );
}

interface BoundaryProps {
  /** A new value gives the screens another try. */
  resetKey: string;
  children: ReactNode;
}

interface BoundaryState {
  failed: boolean;
  resetKey: string;
}

class Boundary extends Component<BoundaryProps, BoundaryState> {
  override state: BoundaryState = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  // The key that failed is kept in state, so a screen that fails on its first
  // render after a navigation shows the notice instead of retrying forever.
  static getDerivedStateFromProps(props: BoundaryProps, state: BoundaryState): Partial<BoundaryState> | null {
    return props.resetKey === state.resetKey ? null : { failed: false, resetKey: props.resetKey };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[Screen] rendering failed:', error, info.componentStack);
  }

  override render(): ReactNode {
    return this.state.failed ? <ScreenFailed /> : this.props.children;
  }
}

/**
 * Keeps a screen that throws while rendering from blanking the window. Every
 * navigation, the notice's own way back to "/" included, renders the screens
 * afresh.
 */
export function ScreenErrorBoundary({ children }: { children: ReactNode }) {
  const { key } = useLocation();
  return <Boundary resetKey={key}>{children}</Boundary>;
}
