import { DEVICE_OWNER, type LocalCopy } from './localCopy';
import { parseProjectList, sampleProject, type Project } from './records';
import { CURRENT_UID_KEY, DATA_KEY, MIGRATED_KEY, UPLOAD_KEY, type KeyValueStorage } from './storage';

/**
 * Start-up work on the lists kept on this device, before anyone is known to be
 * signed in: an older version's list in local storage moves into the local
 * copy, under the uid it was written for; a device that nobody has signed in
 * on yet gets the sample project.
 */
export async function prepareDeviceLists(storage: KeyValueStorage, copy: LocalCopy): Promise<void> {
  const legacy = storage.getItem(DATA_KEY);
  const projects = legacy === null ? null : parseProjectList(legacy);
  if (legacy !== null && projects === null) {
    console.error('[Storage] the list kept by an earlier version is unreadable; it is left in place');
  } else {
    if (projects !== null) {
      const owner = storage.getItem(CURRENT_UID_KEY) ?? DEVICE_OWNER;
      if ((await copy.read(owner)) === null) await copy.replace(owner, projects);
      if (owner !== DEVICE_OWNER && storage.getItem(MIGRATED_KEY) === null) handOver(storage, owner);
      storage.removeItem(DATA_KEY);
    }
    storage.removeItem(CURRENT_UID_KEY);
  }
  if (storage.getItem(MIGRATED_KEY) === null && (await copy.read(DEVICE_OWNER)) === null) {
    await copy.replace(DEVICE_OWNER, [sampleProject()]);
  }
}

/**
 * Marks the device's list as given to `uid`: no later account adopts it and no
 * new sample is made, and `uid`'s list is uploaded until the cloud has it.
 */
function handOver(storage: KeyValueStorage, uid: string): void {
  storage.setItem(UPLOAD_KEY, uid);
  storage.setItem(MIGRATED_KEY, '1');
}

/**
 * The list of a user who is signing in. On a device where nobody has signed in
 * yet, the first account adopts the device's own list (the sample and what was
 * added to it), which then belongs to it. Other users' lists leave the device,
 * but for those that still hold changes the cloud has not taken: those stay,
 * apart, until their user signs in again and they are sent.
 */
export async function openOwnList(storage: KeyValueStorage, copy: LocalCopy, uid: string): Promise<Project[]> {
  let projects = await copy.read(uid);
  if (storage.getItem(MIGRATED_KEY) === null) {
    const device = await copy.read(DEVICE_OWNER);
    if (projects === null && device !== null) {
      await copy.replace(uid, device);
      projects = device;
    }
    if (device !== null) await copy.remove(DEVICE_OWNER);
    handOver(storage, uid);
  }
  for (const owner of await copy.owners()) {
    if (owner !== uid && owner !== DEVICE_OWNER) await putAwayList(copy, owner);
  }
  return projects ?? [];
}

/** Takes a signed-out user's list off the device, unless it holds changes the cloud has not taken yet. */
export async function putAwayList(copy: LocalCopy, uid: string): Promise<void> {
  if (!(await copy.hasUnsent(uid))) await copy.remove(uid);
}
