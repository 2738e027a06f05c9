import { useRef, type CSSProperties } from 'react';
import { useTranslator } from '../../stores/hooks';
import { PictureImage } from '../shared/PictureImage';
import { useModalFocus } from '../shared/useModalFocus';

const BACKDROP: CSSProperties = {
  position: 'fixed',
  inset: 0,
  background: 'rgba(0,0,0,0.85)',
  backdropFilter: 'blur(8px)',
  zIndex: 500,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
};

const PICTURE: CSSProperties = {
  maxWidth: '90vw',
  maxHeight: '90vh',
  borderRadius: 12,
  objectFit: 'contain',
  boxShadow: '0 24px 80px rgba(0,0,0,0.8)',
};

const CLOSE: CSSProperties = {
  position: 'absolute',
  top: 20,
  right: 24,
  background: 'rgba(255,255,255,0.12)',
  border: 'none',
  color: '#fff',
  fontSize: 22,
  width: 40,
  height: 40,
  borderRadius: '50%',
  cursor: 'pointer',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
};

/** One picture over the whole window; a click beside it, "✕" or Escape closes it. */
export function PictureViewer({ picture, onClose }: { picture: string; onClose: () => void }) {
  const t = useTranslator();
  const viewer = useRef<HTMLDivElement>(null);
  useModalFocus(viewer, onClose);
  return (
    <div
      ref={viewer}
      style={BACKDROP}
      role="dialog"
      aria-modal="true"
      aria-label={t('app.photos')}
      tabIndex={-1}
      onClick={onClose}
    >
      <PictureImage picture={picture} alt="" style={PICTURE} onClick={(event) => event.stopPropagation()} />
      <button type="button" style={CLOSE} aria-label={t('app.close')} title={t('app.close')} onClick={onClose}>
        ✕
      </button>
    </div>
  );
}
