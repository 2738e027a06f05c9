// Picture import for project icons and idea pictures. Pictures live inline in
// their records as data URLs, and a record travels as one cloud document, so a
// picture is shrunk on the way in: its longest edge to at most MAX_EDGE_PX,
// then re-encoded at falling quality until it fits the room its record has left.

/** Firestore refuses a document larger than this. */
export const DOCUMENT_LIMIT_BYTES = 1_048_576;

/**
 * What the pictures of one record may take together. The rest of the document
 * limit stays for the record's names, texts, ids, times and field names.
 */
export const RECORD_PICTURE_BUDGET = 900 * 1024;

export const MAX_EDGE_PX = 1600;

/** Tried in order; the first encoding that fits the budget is kept. */
export const QUALITY_STEPS: readonly number[] = [0.85, 0.72, 0.6, 0.45, 0.3];

export type PictureImport =
  | { readonly status: 'added'; readonly dataUrl: string }
  /** Even the smallest encoding is larger than the room left. */
  | { readonly status: 'too-large' }
  /** The file could not be read or is no picture the web view can decode. */
  | { readonly status: 'unreadable' };

/**
 * Bytes left for one more picture in a record that already holds `pictures`.
 * Data URLs are ASCII, so their length is their size in the document.
 */
export function remainingPictureBudget(pictures: readonly string[]): number {
  let used = 0;
  for (const picture of pictures) used += picture.length;
  return Math.max(0, RECORD_PICTURE_BUDGET - used);
}

/** The size a picture is drawn at: its own when it is small enough, else scaled down to `maxEdge`. */
export function fitWithin(
  width: number,
  height: number,
  maxEdge: number = MAX_EDGE_PX,
): { width: number; height: number } {
  const scale = Math.min(1, maxEdge / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** The first of `QUALITY_STEPS` whose encoding fits `budget`, or null when none does. */
export function encodeWithinBudget(encode: (quality: number) => string, budget: number): string | null {
  for (const quality of QUALITY_STEPS) {
    const encoded = encode(quality);
    if (encoded.length <= budget) return encoded;
  }
  return null;
}

/** A picture that is already small in both respects is kept byte for byte: no loss, transparency and animation kept. */
export function keepsOriginal(
  size: { width: number; height: number },
  fileBytes: number,
  fileType: string,
  budget: number,
): boolean {
  // Base64 writes four characters for every three bytes, after the "data:<type>;base64," prefix.
  const dataUrlLength = Math.ceil(fileBytes / 3) * 4 + `data:${fileType};base64,`.length;
  return fileType.startsWith('image/') && Math.max(size.width, size.height) <= MAX_EDGE_PX && dataUrlLength <= budget;
}

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') resolve(reader.result);
      else reject(new Error('The file was not read as text'));
    };
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read'));
    reader.readAsDataURL(file);
  });
}

function decode(file: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(file);
  const image = new Image();
  return new Promise<HTMLImageElement>((resolve, reject) => {
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The file is not a picture'));
    image.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

let webp: boolean | undefined;

/** A web view that cannot write WebP answers with PNG instead; asked once, on a one-pixel canvas. */
function writesWebp(): boolean {
  if (webp === undefined) {
    const probe = document.createElement('canvas');
    probe.width = probe.height = 1;
    webp = probe.toDataURL('image/webp').startsWith('data:image/webp');
  }
  return webp;
}

/**
 * Draws the picture at its fitted size and encodes it within the budget: WebP
 * where the web view writes it, else JPEG, which has no transparency, so the
 * picture is laid on white first.
 */
function shrink(image: HTMLImageElement, budget: number): PictureImport {
  const { width, height } = fitWithin(image.naturalWidth, image.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return { status: 'unreadable' };
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, width, height);

  const type = writesWebp() ? 'image/webp' : 'image/jpeg';
  if (type === 'image/jpeg') {
    context.globalCompositeOperation = 'destination-over';
    context.fillStyle = '#fff';
    context.fillRect(0, 0, width, height);
  }
  const dataUrl = encodeWithinBudget((quality) => canvas.toDataURL(type, quality), budget);
  return dataUrl === null ? { status: 'too-large' } : { status: 'added', dataUrl };
}

/** Reads a chosen file as a picture that fits `budget` bytes (see remainingPictureBudget). */
export async function importPicture(file: Blob, budget: number): Promise<PictureImport> {
  let image: HTMLImageElement;
  try {
    image = await decode(file);
  } catch {
    return { status: 'unreadable' };
  }
  const size = { width: image.naturalWidth, height: image.naturalHeight };
  try {
    if (keepsOriginal(size, file.size, file.type, budget)) {
      const dataUrl = await readAsDataUrl(file);
      if (dataUrl.length <= budget) return { status: 'added', dataUrl };
    }
  } catch {
    return { status: 'unreadable' };
  }
  if (size.width === 0 || size.height === 0) return { status: 'unreadable' };
  try {
    return shrink(image, budget);
  } catch {
    // A canvas the web view refuses to encode leaves nothing to add.
    return { status: 'unreadable' };
  }
}
