// Local storage as the stores use it: small keys only (the project list lives in
// the local copy, localCopy.ts). The stores take any object of this shape, so
// tests and the Node-side integration suites can hand them their own.

export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** Where earlier versions kept the project list, and whose it was; read once and moved to the local copy. */
export const DATA_KEY = 'corvane_data';
export const CURRENT_UID_KEY = 'corvane_current_uid';
export const MIGRATED_KEY = 'corvane_migrated';
/** The uid whose list this device has handed over but not yet seen accepted by the cloud. */
export const UPLOAD_KEY = 'corvane_upload_pending';
export const SETTINGS_KEY = 'corvane_settings';

export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
