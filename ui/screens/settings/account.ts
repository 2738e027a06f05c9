import type { AuthUser } from '../../data/services';

type Account = Pick<AuthUser, 'email' | 'displayName'>;

/** The display name, or the e-mail address when there is none. */
export function accountName({ displayName, email }: Account): string {
  return displayName || email || '';
}

/** First character of the display name, else of the e-mail address, else "?", in upper case. */
export function avatarInitial({ displayName, email }: Account): string {
  // Whole code points, so a name that starts with an emoji or a rare letter keeps it intact.
  const [first] = Array.from(displayName || email || '?');
  return (first ?? '?').toUpperCase();
}
