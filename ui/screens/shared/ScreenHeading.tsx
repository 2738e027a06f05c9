import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';

interface Props {
  className?: string;
  style?: CSSProperties;
  children: ReactNode;
}

/**
 * The one `h1` of a screen. When the screen appears and the keyboard focus
 * went with the screen before it (it is left on the body), the heading takes
 * it, so the next Tab starts on this screen and a screen reader names it. A
 * screen that placed focus itself keeps it: the sign-in field at the start,
 * say, or a dialog's opener.
 */
export function ScreenHeading({ className, style, children }: Props) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body) heading.current?.focus({ preventScroll: true });
  }, []);
  return (
    <h1 ref={heading} className={className} style={style} tabIndex={-1}>
      {children}
    </h1>
  );
}
