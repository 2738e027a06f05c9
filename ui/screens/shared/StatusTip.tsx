/**
 * A status's explanation, above its status button. It is always there for
 * the button's `aria-describedby`, and shown only while `shown`.
 */
export function StatusTip({ id, text, shown }: { id: string; text: string; shown: boolean }) {
  return (
    <span className="status-tooltip" id={id} role="tooltip" hidden={!shown}>
      {text}
    </span>
  );
}
