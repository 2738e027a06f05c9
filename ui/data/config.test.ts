import { describe, expect, it } from 'vitest';
import { readConfig } from './config';
import { CLOUD_PROJECT as cloudProject } from './testing/cloudConfig';

describe('readConfig', () => {
  it('points at the local emulators and the fake Google server when no cloud project is given', () => {
    const config = readConfig({ MODE: 'production' });
    expect(config.firebase.projectId).toBe('demo-corvane');
    expect(config.emulators).toEqual({ auth: '127.0.0.1:9099', firestore: '127.0.0.1:8080' });
    expect(config.google).toMatchObject({ authOrigin: 'http://127.0.0.1:9150', tokenOrigin: 'http://127.0.0.1:9150' });
  });

  it('takes the local ports and the fake server\u2019s address from the environment', () => {
    const config = readConfig({
      CORVANE_AUTH_EMULATOR: '127.0.0.1:19099',
      CORVANE_FIRESTORE_EMULATOR: '127.0.0.1:18080',
      CORVANE_FAKE_GOOGLE_ORIGIN: 'http://127.0.0.1:19150',
    });
    expect(config.emulators).toEqual({ auth: '127.0.0.1:19099', firestore: '127.0.0.1:18080' });
    expect(config.google.tokenOrigin).toBe('http://127.0.0.1:19150');
  });

  it('uses a configured cloud project with Google\u2019s endpoints unless others are given', () => {
    const config = readConfig(cloudProject);
    expect(config.emulators).toBeNull();
    expect(config.firebase).toEqual({
      apiKey: cloudProject.CORVANE_FIREBASE_API_KEY,
      authDomain: 'corvane.firebaseapp.com',
      projectId: 'corvane',
      storageBucket: 'corvane.appspot.com',
      messagingSenderId: '123456789012',
      appId: '1:123456789012:web:abc',
    });
    expect(config.google).toEqual({
      clientId: cloudProject.CORVANE_GOOGLE_CLIENT_ID,
      clientSecret: 'a-configured-secret',
      authOrigin: 'https://accounts.google.com',
      tokenOrigin: 'https://oauth2.googleapis.com',
    });
    expect(
      readConfig({ ...cloudProject, CORVANE_GOOGLE_TOKEN_ORIGIN: 'https://tokens.example' }).google.tokenOrigin,
    ).toBe('https://tokens.example');
  });

  it('names every missing value of a partial cloud configuration and never echoes the secret', () => {
    const { CORVANE_FIREBASE_APP_ID: _app, CORVANE_GOOGLE_CLIENT_ID: _id, ...partial } = cloudProject;
    expect(() => readConfig({ ...partial, CORVANE_FIREBASE_PROJECT_ID: '  ' })).toThrow(
      'Incomplete cloud configuration: set CORVANE_FIREBASE_PROJECT_ID, CORVANE_FIREBASE_APP_ID, CORVANE_GOOGLE_CLIENT_ID (see .env.example)',
    );
  });
});
