import { committed, OUTBOX, requestResult, type LocalCopy } from './localCopy';
import type { DocumentData, Path } from './services';

/** One cloud write kept on this device until the cloud has acknowledged it. */
export interface OutboxRecord {
  seq: number;
  uid: string;
  path: string[];
  fields: DocumentData;
  /** Why the cloud refused it for good; absent while it is still to be sent. */
  refused?: string;
}

/**
 * The outbox's records, in the local copy's database: written before a write
 * is sent, removed when the cloud has acknowledged it, so that a write made
 * offline survives a restart.
 */
export class OutboxRecords {
  constructor(private readonly copy: Pick<LocalCopy, 'open'>) {}

  /**
   * Stores writes and removes acknowledged ones in one transaction: a write
   * without a key is added, one with a key replaced (later writes of its
   * document merged into it). Resolves with each write's key, in order.
   */
  async write(
    writes: readonly { seq: number | null; path: Path; fields: DocumentData }[],
    removed: readonly number[] = [],
  ): Promise<number[]> {
    const db = await this.copy.open();
    const transaction = db.transaction([OUTBOX], 'readwrite');
    const store = transaction.objectStore(OUTBOX);
    const keys = writes.map(({ seq, path, fields }): Promise<IDBValidKey> => {
      const record = { uid: path[1] ?? '', path: [...path], fields };
      if (seq === null) return requestResult(store.add(record));
      store.put({ seq, ...record } satisfies OutboxRecord);
      return Promise.resolve(seq);
    });
    for (const seq of removed) store.delete(seq);
    await committed(transaction);
    return (await Promise.all(keys)) as number[];
  }

  async setRefused(seq: number, reason: string | null): Promise<void> {
    const db = await this.copy.open();
    const transaction = db.transaction([OUTBOX], 'readwrite');
    const store = transaction.objectStore(OUTBOX);
    const record = (await requestResult(store.get(seq))) as OutboxRecord | undefined;
    if (record) {
      if (reason === null) delete record.refused;
      else record.refused = reason;
      store.put(record);
    }
    await committed(transaction);
  }

  /** One uid's records in the order they were made. */
  async entries(uid: string): Promise<OutboxRecord[]> {
    const db = await this.copy.open();
    const transaction = db.transaction([OUTBOX], 'readonly');
    const records = (await requestResult(transaction.objectStore(OUTBOX).index('uid').getAll(uid))) as OutboxRecord[];
    return records.sort((a, b) => a.seq - b.seq);
  }
}
