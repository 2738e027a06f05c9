import { Fragment } from 'react';
import { CATEGORY_IDS } from '../../data/records';
import type { MessageKey } from '../../i18n';
import { useTranslator } from '../../stores/hooks';
import { DialogOverlay } from '../shared/DialogOverlay';

/** A key as the sheet names it: a catalogue name, or the character printed on the key. */
type KeyName = { name: MessageKey } | { glyph: string };

interface Row {
  /** Alternative key combinations, each pressed together. */
  combos: KeyName[][];
  what: string;
}

const CTRL: KeyName = { name: 'shortcuts.key_ctrl' };
const withCtrl = (glyph: string): KeyName[] => [CTRL, { glyph }];

/** Every keyboard shortcut of the program, with what it does, in a table. */
export function ShortcutSheet({ onClose }: { onClose: () => void }) {
  const t = useTranslator();
  const rows: Row[] = [
    { combos: [withCtrl('N')], what: t('shortcuts.new') },
    { combos: [withCtrl('K')], what: t('shortcuts.search') },
    { combos: [withCtrl(',')], what: t('shortcuts.settings') },
    ...CATEGORY_IDS.map((category, index) => ({
      combos: [withCtrl(String(index + 1))],
      what: t('shortcuts.category', { category: t(`categories.${category}`) }),
    })),
    { combos: [[{ name: 'shortcuts.key_delete' }]], what: t('shortcuts.delete') },
    { combos: [withCtrl('Z')], what: t('shortcuts.undo') },
    { combos: [[{ name: 'shortcuts.key_escape' }]], what: t('shortcuts.back') },
    { combos: [[{ glyph: '?' }], [{ glyph: 'F1' }]], what: t('shortcuts.help') },
  ];
  const keyText = (key: KeyName) => ('name' in key ? t(key.name) : key.glyph);
  return (
    <DialogOverlay wide title={t('shortcuts.title')} onClose={onClose}>
      <table className="shortcut-table">
        <thead>
          <tr>
            <th scope="col">{t('shortcuts.keys')}</th>
            <th scope="col">{t('shortcuts.action')}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.what}>
              <td className="shortcut-keys">
                {row.combos.map((combo, index) => (
                  <Fragment key={index}>
                    {index > 0 && <span className="shortcut-or">{` ${t('shortcuts.or')} `}</span>}
                    <kbd className="shortcut-combo">
                      {combo.map((key, at) => (
                        <Fragment key={at}>
                          {at > 0 && <span>+</span>}
                          <kbd>{keyText(key)}</kbd>
                        </Fragment>
                      ))}
                    </kbd>
                  </Fragment>
                ))}
              </td>
              <td>{row.what}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="modal-actions">
        <button type="button" className="btn-ghost" onClick={onClose}>
          {t('app.close')}
        </button>
      </div>
    </DialogOverlay>
  );
}
