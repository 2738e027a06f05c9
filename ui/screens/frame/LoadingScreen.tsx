/** Shown on guarded routes until the session is known; the same text in every language. */
export function LoadingScreen() {
  return <div className="loading-screen">Loading…</div>;
}
