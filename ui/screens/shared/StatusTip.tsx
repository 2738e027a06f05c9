import { useState } from 'react';

/** A "?" that shows `text` above itself while the pointer is over it; clicks and keys do not show it. */
export function StatusTip({ text }: { text: string }) {
  const [shown, setShown] = useState(false);
  return (
    <span style={{ position: 'relative', display: 'inline-flex' }}>
      <button
        type="button"
        className="status-tip-btn"
        onMouseEnter={() => setShown(true)}
        onMouseLeave={() => setShown(false)}
      >
        ?
      </button>
      {shown && <span className="status-tooltip">{text}</span>}
    </span>
  );
}
