import { committed, OUTBOX, requestResult, type LocalCopy } from './localCopy';
import type { DocumentData } from './services';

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
 * The outbox's records, in the local copy's database. They are added in the
 * same transaction as the change they carry (LocalCopy.save) and removed here
 * once the cloud has acknowledged them, so that a write made offline, or cut
 * off by a crash, is sent after the next start.
 */
export class OutboxRecords {
  constructor(private readonly copy: Pick<LocalCopy, 'transaction'>) {}

  /** Takes acknowledged or discarded records off the device. */
  async remove(seqs: readonly number[]): Promise<void> {
    if (seqs.length === 0) return;
    const transaction = await this.copy.transaction([OUTBOX], 'readwrite');
    const store = transaction.objectStore(OUTBOX);
    for (const seq of seqs) store.delete(seq);
    await committed(transaction);
  }

  async setRefused(seqs: readonly number[], reason: string | null): Promise<void> {
    const transaction = await this.copy.transaction([OUTBOX], 'readwrite');
    const store = transaction.objectStore(OUTBOX);
    const records = await Promise.all(
      seqs.map((seq) => requestResult(store.get(seq) as IDBRequest<OutboxRecord | undefined>)),
    );
    for (const record of records) {
      if (!record) continue;
      if (reason === null) delete record.refused;
      else record.refused = reason;
      store.put(record);
    }
    await committed(transaction);
  }

  /** One uid's records in the order they were made. */
  async entries(uid: string): Promise<OutboxRecord[]> {
    const transaction = await this.copy.transaction([OUTBOX], 'readonly');
    const records = (await requestResult(transaction.objectStore(OUTBOX).index('uid').getAll(uid))) as OutboxRecord[];
    return records.sort((a, b) => a.seq - b.seq);
  }
}
