import logoUrl from '../assets/logo.png';

// Placeholder root until the screens are built.
export function App() {
  return (
    <main className="placeholder">
      <img src={logoUrl} alt="" width={96} height={96} />
      <h1>Corvane</h1>
    </main>
  );
}
