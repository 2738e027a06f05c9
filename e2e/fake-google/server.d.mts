export const DEFAULT_CLIENT_ID: string;
export const DEFAULT_USER: { sub: string; email: string; name: string };
export function unsignedIdToken(claims: Record<string, unknown>): string;
export interface FakeGoogle {
  port: number;
  origin: string;
  close(): Promise<void>;
}
export function startFakeGoogle(options?: {
  port?: number;
  clientId?: string;
  clientSecret?: string;
  log?: (line: string) => void;
}): Promise<FakeGoogle>;
