// A complete configuration for a real cloud project, as the build would read
// it from the environment; the tests vary it one setting at a time.
export const CLOUD_PROJECT = {
  CORVANE_FIREBASE_API_KEY: 'AIzaXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX',
  CORVANE_FIREBASE_AUTH_DOMAIN: 'corvane.firebaseapp.com',
  CORVANE_FIREBASE_PROJECT_ID: 'corvane',
  CORVANE_FIREBASE_STORAGE_BUCKET: 'corvane.appspot.com',
  CORVANE_FIREBASE_MESSAGING_SENDER_ID: '123456789012',
  CORVANE_FIREBASE_APP_ID: '1:123456789012:web:abc',
  CORVANE_GOOGLE_CLIENT_ID: '123456789012-abc.apps.googleusercontent.com',
  CORVANE_GOOGLE_CLIENT_SECRET: 'a-configured-secret',
} as const;
