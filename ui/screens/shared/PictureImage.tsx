import { useLayoutEffect, useRef, type ImgHTMLAttributes } from 'react';

const BASE64_DATA_URL = /^data:([^;,]+);base64,/;

/** The bytes of a base64 data URL as a Blob of its type; null for anything else. */
export function pictureBlob(picture: string): Blob | null {
  const match = BASE64_DATA_URL.exec(picture);
  if (!match) return null;
  let binary: string;
  try {
    binary = atob(picture.slice(match[0].length));
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return new Blob([bytes], { type: match[1] });
}

/**
 * A picture of a record drawn from an object URL of its bytes, made while it
 * is shown and revoked when it goes, so that the web view can let go of the
 * picture and its decoded image with it; a data URL given straight to an
 * image stays with the page. Where object URLs are missing it is drawn from
 * the data URL itself.
 */
export function PictureImage({
  picture,
  ...attributes
}: { picture: string } & Omit<ImgHTMLAttributes<HTMLImageElement>, 'src'>) {
  const image = useRef<HTMLImageElement>(null);
  const apart = typeof URL.createObjectURL === 'function' && BASE64_DATA_URL.test(picture);
  // Set before the frame is drawn, so the image never shows empty.
  useLayoutEffect(() => {
    const element = image.current;
    const blob = apart ? pictureBlob(picture) : null;
    if (!element || !blob) return undefined;
    const url = URL.createObjectURL(blob);
    element.src = url;
    return () => {
      element.removeAttribute('src');
      URL.revokeObjectURL(url);
    };
  }, [picture, apart]);
  return <img ref={image} {...attributes} src={apart ? undefined : picture} decoding="async" />;
}
