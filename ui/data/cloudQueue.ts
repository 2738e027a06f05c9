import { writeTarget } from './cloudWrites';
import { Observable } from './observable';
import type { OutboxRecord, OutboxRecords } from './outbox';
import type { DocumentData, DocumentStore } from './services';

/** Errors after which sending the same write again cannot succeed. */
const REFUSALS: ReadonlySet<string> = new Set([
  'permission-denied',
  'invalid-argument',
  'failed-precondition',
  'out-of-range',
  'not-found',
]);
const RETRY_FIRST_MS = 1_000;
const RETRY_LAST_MS = 30_000;

export { writeTarget } from './cloudWrites';

/**
 * The projects and ideas (`projectId/ideaId`) with writes the cloud has not
 * acknowledged, and the fields those writes set, by target.
 */
export interface UnsentWrites {
  readonly projects: ReadonlySet<string>;
  readonly ideas: ReadonlySet<string>;
  readonly fields: ReadonlyMap<string, ReadonlySet<string>>;
}

export interface CloudQueueSnapshot {
  /** Changes not yet acknowledged that can still be sent: refused ones are not counted. */
  readonly unsent: number;
  /** Targets (see writeTarget) with a write the cloud refused, and why. */
  readonly refused: ReadonlyMap<string, string>;
  /** When the oldest write handed to the cloud and not yet acknowledged was handed over; null when none waits. */
  readonly waitingSince: number | null;
}

/** One document's write on its way: the stored records it carries, their fields merged, the later winning. */
interface Entry {
  path: string[];
  /** The document's path as one string, to find later writes of the same document. */
  key: string;
  uid: string;
  fields: DocumentData;
  seqs: number[];
  refused: string | null;
  attempt: number;
  /** When it was handed to the cloud; until then later writes of its document merge into it. */
  sentAt: number | null;
}

function errorCode(error: unknown): string {
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  // The SDK prefixes its codes with the service name.
  return typeof code === 'string' ? code.replace(/^firestore\//, '') : '';
}

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Sends the signed-in user's outbox: the cloud writes stored on this device
 * with the changes they carry (LocalCopy.save), each kept until the cloud
 * acknowledges it, so writes made offline or cut off by a stop are sent when
 * the connection returns, also after a restart. Writes are sent in the order
 * they were made, except that writes of one document not yet handed to the
 * cloud go as one (documents do not depend on each other); a transient failure
 * is tried again, a refusal is kept and shown until the user retries or
 * discards it. Only the signed-in user's writes are sent; other users' stay
 * stored for their next sign-in.
 */
export class CloudQueue extends Observable<CloudQueueSnapshot> {
  private uid: string | null = null;
  private entries: Entry[] = [];
  /** Whether the cloud answers; while it does not, writes are held here, those of one document merged into one. */
  private reachable = true;
  /** False while the current uid's stored writes are being read; new writes wait for them, to keep the order. */
  private resumed = true;
  /** Records of acknowledged or discarded writes still to be taken off the device. */
  private removals: number[] = [];
  private removing = false;
  private removalRetry: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly documents: Pick<DocumentStore, 'setMerged'>,
    private readonly records: OutboxRecords,
    private readonly retryFirstMs = RETRY_FIRST_MS,
    private readonly now: () => number = Date.now,
  ) {
    super({ unsent: 0, refused: new Map(), waitingSince: null });
  }

  /** The signed-in uid; its stored writes are read and sent. */
  setUid(uid: string | null): void {
    if (uid === this.uid) return;
    this.uid = uid;
    this.entries = [];
    this.publish();
    if (uid === null) return;
    this.resumed = false;
    this.records.entries(uid).then(
      (records) => {
        if (this.uid !== uid) return;
        // Writes stored meanwhile may be among them: each record is queued once.
        const queued = new Set(this.entries.flatMap((entry) => entry.seqs));
        const later = this.entries;
        this.entries = [];
        for (const record of records) if (!queued.has(record.seq)) this.add(record);
        this.entries.push(...later);
        this.resumed = true;
        this.publish();
        this.dispatchAll();
      },
      (error: unknown) => {
        console.error('[Outbox] read:', error);
        if (this.uid !== uid) return;
        this.resumed = true;
        this.dispatchAll();
      },
    );
  }

  /**
   * Whether the cloud answers. While it does not, writes wait here rather
   * than in the SDK, so that many changes of one document go out as one
   * write when it answers again.
   */
  setReachable(reachable: boolean): void {
    if (reachable === this.reachable) return;
    this.reachable = reachable;
    if (reachable) this.dispatchAll();
  }

  /** Takes up records just stored with their change; those of another uid wait for that user's next sign-in. */
  take(records: readonly OutboxRecord[]): void {
    const taken = records.filter((record) => record.uid === this.uid);
    if (taken.length === 0) return;
    for (const record of taken) this.add(record);
    this.publish();
    this.dispatchAll();
  }

  /** Writes of `uid` not yet acknowledged, refused ones included: the merge must not undo them. */
  unsent(uid: string): UnsentWrites {
    const projects = new Set<string>();
    const ideas = new Set<string>();
    const fields = new Map<string, Set<string>>();
    for (const entry of this.entries) {
      if (entry.uid !== uid) continue;
      const target = writeTarget(entry.path);
      (entry.path.length >= 6 ? ideas : projects).add(target);
      const names = fields.get(target) ?? new Set<string>();
      for (const name of Object.keys(entry.fields)) names.add(name);
      fields.set(target, names);
    }
    return { projects, ideas, fields };
  }

  /** Sends the refused writes about `target` again. */
  retry(target: string): void {
    const entries = this.refusedAbout(target);
    for (const entry of entries) {
      entry.refused = null;
      entry.attempt = 0;
    }
    this.storeRefusal(
      entries.flatMap((entry) => entry.seqs),
      null,
    );
    this.publish();
    this.dispatchAll();
  }

  /** Gives up the refused writes about `target`: the cloud's version of it is taken at the next merge. */
  discard(target: string): void {
    const entries = new Set(this.refusedAbout(target));
    if (entries.size === 0) return;
    this.entries = this.entries.filter((entry) => !entries.has(entry));
    this.forget([...entries].flatMap((entry) => entry.seqs));
    this.publish();
  }

  private refusedAbout(target: string): Entry[] {
    return this.entries.filter((entry) => entry.refused !== null && writeTarget(entry.path) === target);
  }

  /** Queues a record, merged into a write of its document not yet handed to the cloud when there is one. */
  private add(record: OutboxRecord): void {
    const key = record.path.join('/');
    const refused = record.refused ?? null;
    const held = refused === null ? this.heldFor(key) : undefined;
    if (held) {
      held.fields = { ...held.fields, ...record.fields };
      held.seqs.push(record.seq);
      return;
    }
    this.entries.push({
      path: record.path,
      key,
      uid: record.uid,
      fields: record.fields,
      seqs: [record.seq],
      refused,
      attempt: 0,
      sentAt: null,
    });
  }

  /** The latest write of this document not yet handed to the cloud, which a later one joins. */
  private heldFor(key: string): Entry | undefined {
    for (let index = this.entries.length - 1; index >= 0; index--) {
      const entry = this.entries[index];
      if (entry?.key === key) return entry.sentAt === null && entry.refused === null ? entry : undefined;
    }
    return undefined;
  }

  private dispatchAll(): void {
    if (!this.resumed || !this.reachable) return;
    let handed = false;
    // One write of a document on its way at a time: a retried write must not land over a later one.
    const onTheirWay = new Set<string>();
    for (const entry of this.entries) {
      if (entry.sentAt !== null) onTheirWay.add(entry.key);
      if (entry.sentAt !== null || entry.refused !== null || entry.uid !== this.uid || onTheirWay.has(entry.key))
        continue;
      onTheirWay.add(entry.key);
      entry.sentAt = this.now();
      handed = true;
      this.send(entry);
    }
    if (handed) this.publish();
  }

  private send(entry: Entry): void {
    if (!this.entries.includes(entry)) return;
    this.documents.setMerged(entry.path, entry.fields).then(
      () => this.acknowledged(entry),
      (error: unknown) => this.failed(entry, error),
    );
  }

  private acknowledged(entry: Entry): void {
    // Taken off the device even when its user has signed out meanwhile: sent again later, it would undo newer values.
    this.forget(entry.seqs);
    if (!this.entries.includes(entry)) return;
    this.entries = this.entries.filter((candidate) => candidate !== entry);
    this.publish();
    this.dispatchAll();
  }

  private failed(entry: Entry, error: unknown): void {
    if (!this.entries.includes(entry)) return;
    if (REFUSALS.has(errorCode(error))) {
      entry.refused = reasonOf(error);
      entry.sentAt = null;
      console.error('[Firestore] refused:', entry.key, error);
      this.storeRefusal(entry.seqs, entry.refused);
      this.publish();
      return;
    }
    const delay = Math.min(this.retryFirstMs * 2 ** entry.attempt++, RETRY_LAST_MS);
    console.warn(`[Firestore] write failed, trying again in ${delay} ms:`, error);
    setTimeout(() => this.send(entry), delay);
  }

  private storeRefusal(seqs: readonly number[], reason: string | null): void {
    if (seqs.length === 0) return;
    this.records.setRefused(seqs, reason).catch((error: unknown) => console.error('[Outbox] store:', error));
  }

  /**
   * Takes records off the device. A removal that fails is kept and tried
   * again: an acknowledged write left stored would be sent again after the
   * next start, over newer values.
   */
  private forget(seqs: readonly number[]): void {
    this.removals.push(...seqs);
    void this.removeNow();
  }

  private async removeNow(): Promise<void> {
    if (this.removing || this.removals.length === 0) return;
    this.removing = true;
    clearTimeout(this.removalRetry);
    const seqs = this.removals;
    this.removals = [];
    let failed = false;
    try {
      await this.records.remove(seqs);
    } catch (error) {
      failed = true;
      console.error('[Outbox] remove:', error);
      this.removals = [...seqs, ...this.removals];
      this.removalRetry = setTimeout(() => void this.removeNow(), RETRY_FIRST_MS);
    } finally {
      this.removing = false;
    }
    // Records acknowledged while this removal ran go next.
    if (!failed) void this.removeNow();
  }

  private publish(): void {
    const refused = new Map<string, string>();
    let unsent = 0;
    let waitingSince: number | null = null;
    for (const entry of this.entries) {
      if (entry.refused !== null) refused.set(writeTarget(entry.path), entry.refused);
      else unsent += entry.seqs.length;
      if (entry.sentAt !== null && (waitingSince === null || entry.sentAt < waitingSince)) waitingSince = entry.sentAt;
    }
    const before = this.getSnapshot().refused;
    const same =
      before.size === refused.size && [...refused].every(([target, reason]) => before.get(target) === reason);
    // The same map while nothing in it changed, so views of it do not redraw.
    this.update(same ? { unsent, waitingSince } : { unsent, refused, waitingSince });
  }
}
