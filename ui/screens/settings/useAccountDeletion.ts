import { useState } from 'react';
import {
  AccountDeletionFailed,
  IdentityConfirmationNeeded,
  type DeletionStage,
  type IdentityProof,
} from '../../data/authSession';
import type { SignInMethod } from '../../data/services';
import { useSession } from '../../stores/hooks';

/** Where the deletion of the account stands, as its dialog shows it. */
export type DeletionStep =
  | { kind: 'ask' }
  | { kind: 'deleting' }
  /** The person is to confirm who they are; `error` is why the last proof failed, null before one was tried. */
  | { kind: 'confirm'; method: SignInMethod; busy: boolean; error: unknown }
  | { kind: 'failed'; stage: DeletionStage; error: unknown };

export interface AccountDeletion {
  step: DeletionStep;
  /** Whether the cloud data is gone while the account is still here. */
  dataGone: boolean;
  /** Deletes, or tries again after a failure. */
  start: () => void;
  /** Deletes once the proof is accepted. */
  confirm: (proof: IdentityProof) => void;
  /** The dialog was closed: next time it asks afresh, unless something is already gone or a deletion runs. */
  closed: () => void;
}

/**
 * The deletion of the signed-in account, step by step: it asks for the
 * person's password or Google sign-in when the service wants a recent
 * sign-in, and keeps a failure on screen with the offer to try again.
 */
export function useAccountDeletion(onDeleted: () => void): AccountDeletion {
  const { session } = useSession();
  const [step, setStep] = useState<DeletionStep>({ kind: 'ask' });
  const [dataGone, setDataGone] = useState(false);

  async function run(proof?: IdentityProof): Promise<void> {
    setStep(proof ? { kind: 'confirm', method: proof.method, busy: true, error: null } : { kind: 'deleting' });
    try {
      await session.deleteAccount(proof);
      onDeleted();
    } catch (error) {
      if (error instanceof IdentityConfirmationNeeded) {
        if (error.purged) setDataGone(true);
        setStep({ kind: 'confirm', method: error.method, busy: false, error: null });
      } else if (error instanceof AccountDeletionFailed) {
        console.error('[Auth] deleteAccount:', error.stage, error.cause);
        if (error.stage === 'account') setDataGone(true);
        setStep({ kind: 'failed', stage: error.stage, error: error.cause });
      } else if (proof) {
        // The proof was refused before anything was touched.
        setStep({ kind: 'confirm', method: proof.method, busy: false, error });
      } else {
        console.error('[Auth] deleteAccount:', error);
        setStep({ kind: 'failed', stage: 'check', error });
      }
    }
  }

  const running = step.kind === 'deleting' || (step.kind === 'confirm' && step.busy);
  return {
    step,
    dataGone,
    start: () => {
      if (!running) void run();
    },
    confirm: (proof) => {
      if (!running) void run(proof);
    },
    closed: () => {
      if (!running && !dataGone) setStep({ kind: 'ask' });
    },
  };
}
