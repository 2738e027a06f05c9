import { vi, type MockInstance } from 'vitest';

/**
 * Makes every put into the object store `store` fail as a full disk or a
 * spent quota fails it: the request errors after it was queued, and its
 * transaction aborts unless a handler stops it. fake-indexeddb has no quota;
 * here the put goes through and an add of the same key follows, which fails
 * with a ConstraintError by the same path. Undone by the spy's mockRestore
 * or by vi.restoreAllMocks.
 */
export function refusePuts(store: string): MockInstance<IDBObjectStore['put']> {
  const put = IDBObjectStore.prototype.put;
  return vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (
    this: IDBObjectStore,
    value: unknown,
    key?: IDBValidKey,
  ) {
    if (this.name !== store) return put.call(this, value, key);
    put.call(this, value, key);
    return this.add(value, key);
  });
}

/**
 * Spends the key generator of the database's outbox: its next added record
 * fails with a ConstraintError, as the engine's own refusal of a request
 * does. A record with the largest key does it; it belongs to `uid`.
 */
export async function spendOutboxKeys(factory: IDBFactory, uid: string): Promise<void> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = factory.open('corvane');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('cannot open'));
  });
  const transaction = db.transaction(['outbox'], 'readwrite');
  transaction.objectStore('outbox').put({ seq: 2 ** 53, uid, path: [], fields: {} });
  await new Promise<void>((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error ?? new Error('aborted'));
  });
  db.close();
}

/**
 * Resolves once `condition` holds, looking again after each turn of the event
 * loop, where fake-indexeddb answers requests. Unlike vi.waitFor it leaves a
 * fake clock where it is.
 */
export async function until(condition: () => boolean | Promise<boolean>): Promise<void> {
  for (let turn = 0; !(await condition()); turn++) {
    if (turn === 10_000) throw new Error('The condition never held');
    await new Promise((resolve) => setImmediate(resolve));
  }
}
