import { describe, expect, it } from 'vitest';
import { documentLanguage, LANGUAGES } from '../languages';
import { leafEntries, type Leaf } from '../tree';
import { MESSAGES } from './index';

const under = (namespace: string, names: string[]) => names.map((name) => `${namespace}.${name}`);
const CATEGORY_IDS = ['features', 'design', 'bugs', 'notes'];

/** The catalogue as designed: the keys the screens read, the count forms, the entries no screen shows, and the greetings. */
const CATALOGUE_KEYS = [
  ...under('categories', CATEGORY_IDS),
  ...under('input_placeholder', CATEGORY_IDS),
  ...under('status', ['idea', 'dev', 'ready']),
  ...under('status_tip', ['idea', 'dev', 'ready']),
  ...under('home', ['empty_title', 'no_filter']),
  ...under('project', [
    'not_found',
    'empty',
    'field_name',
    'field_desc',
    'field_icon',
    'field_status',
    'name_placeholder',
    'desc_placeholder',
    'custom_image',
  ]),
  ...under('idea_detail', ['title_label', 'desc_label', 'title_placeholder', 'desc_placeholder']),
  ...under('app', [
    'back',
    'edit',
    'cancel',
    'save',
    'create',
    'delete',
    'detail',
    'photos',
    'add_photo',
    'tap_to_add_photos',
    'completed_of',
    'edit_project',
    'new_project',
    'projects',
    'all',
    'synced',
    'syncing',
    'offline',
    'idle',
    'settings',
    'sign_out',
  ]),
  ...under('settings', [
    'title',
    'appearance',
    'theme',
    'theme_hint',
    'theme_dark',
    'theme_light',
    'accent_color',
    'accent_hint',
    'language',
    'language_hint',
    'account',
    'sign_out',
    'sign_out_hint',
    'delete_account',
    'delete_account_hint',
    'delete_account_title',
    'delete_account_message',
    'delete_account_confirm',
    'deleting',
    'about',
  ]),
  'idea_count_one',
  'idea_count_few',
  'idea_count_many',
  'idea_count_other',
  'home.empty_desc',
  ...under('project', ['all_done', 'hint']),
  'idea.add_desc',
  ...under('idea_detail', ['save', 'delete']),
  ...under('wizard', [
    'step_label',
    'step1_title',
    'step2_title',
    'name_placeholder',
    'icon_label',
    'status_label',
    'next',
    'create',
    'back',
  ]),
  'status_picker.title',
  'project_card.delete',
  ...['home.fab', 'home.settings', 'project.tabs', 'project.input'].flatMap((card) =>
    under(`tutorial.${card}`, ['emoji', 'title', 'body']),
  ),
  ...under('tutorial', ['skip', 'next', 'done']),
  ...under('settings', [
    'ideas_section',
    'launch',
    'language_section',
    'data',
    'hide_done',
    'hide_done_hint',
    'splash_sound',
    'splash_hint',
    'version',
    'reset',
    'reset_title',
    'reset_message',
    'reset_confirm',
    'reset_cancel',
    'signed_in_as',
    'sign_out_confirm',
    'sign_out_message',
    'sync_status_synced',
    'sync_status_syncing',
    'sync_status_offline',
    'no_account',
    'offline_data_hint',
    'sign_in_to_sync',
  ]),
  ...under('auth', [
    'welcome_back',
    'sign_in_subtitle',
    'create_account',
    'register_subtitle',
    'password',
    'password_min',
    'sign_in',
    'sign_up',
    'no_account',
    'have_account',
    'error',
    'invalid_credentials',
    'email_in_use',
    'register_error',
    'or',
    'sign_in_google',
    'continue_without_login',
    'offline_mode_desc',
    'google_error',
  ]),
  'greetings',
];

/** Notices the screens raise on top of the designed catalogue. */
const NOTICE_KEYS = [
  'app.storage_failed',
  'app.dismiss',
  'app.image_too_large',
  'app.screen_failed',
  'app.back_to_projects',
  'app.saving',
  'app.close_unsaved',
  'app.too_large_for_cloud',
  'app.not_saved_to_cloud',
  'app.retry',
  'app.unsent_changes',
  'app.all_changes_sent',
  'app.google_timed_out',
];

/** The texts of the sign-in screens, the tooltips, the names of controls that show only an icon or a count, and the file dialogs' filter. */
const SCREEN_TEXT_KEYS = [
  'files.all_files',
  ...under('app', ['loading', 'done_count', 'close', 'delete_project', 'delete_named', 'remove_picture']),
  ...under('project', ['list_view', 'grid_view', 'card_size', 'show_list', 'add_idea']),
  ...under('idea', ['mark_done', 'mark_not_done']),
  ...under('accents', ['lime', 'blue', 'purple', 'orange', 'pink', 'cyan']),
  ...under('backup', [
    'export_json',
    'export_json_hint',
    'export_json_button',
    'export_markdown',
    'export_markdown_hint',
    'export_markdown_button',
    'import',
    'import_hint',
    'import_button',
    'exporting',
    'importing',
    'saved',
    'export_failed',
    'import_failed',
    'not_json',
    'wrong_format',
    'newer_version',
    'summary_title',
    'summary_file',
    'summary_projects',
    'summary_ideas',
    'summary_refused',
    'refused_project',
    'refused_idea',
    'reason_not_record',
    'reason_bad_id',
    'reason_duplicate',
    'reason_bad_fields',
    'reason_too_long',
    'reason_too_large',
    'markdown_title',
    'markdown_exported',
    'picture',
    'before_delete',
  ]),
  ...under('settings', [
    'delete_confirm_password',
    'delete_confirm_google',
    'delete_data_gone',
    'delete_confirm_button',
    'delete_google_button',
    'confirming',
    'wrong_password',
    'other_google_account',
    'delete_failed_check',
    'delete_failed_purge',
    'delete_failed_account',
    'try_again',
    'sign_out_unsent_stay',
    'sign_out_keep_copy',
    'sign_out_wait',
    'sign_out_anyway',
    'sign_out_waiting',
    'sign_out_offline',
    'sign_out_stop_waiting',
    'sign_out_progress',
  ]),
  ...under('search', [
    'title',
    'placeholder',
    'results',
    'no_results',
    'count_one',
    'count_few',
    'count_many',
    'count_other',
    'first_shown',
    'open_project',
  ]),
  ...under('undo', ['deleted', 'untitled', 'undo', 'refused']),
  ...under('refused', [
    'count',
    'title',
    'intro',
    'project',
    'idea',
    'deleted_project',
    'deleted_idea',
    'deleted_idea_in',
    'reason',
    'none',
    'discard',
    'discard_hint',
  ]),
  ...under('shortcuts', [
    'title',
    'keys',
    'action',
    'or',
    'new',
    'search',
    'settings',
    'back',
    'category',
    'delete',
    'undo',
    'help',
  ]),
  ...under('auth', [
    'sign_in_title',
    'register_title',
    'email',
    'submit_sign_in',
    'submit_register',
    'signing_in',
    'creating',
    'create_one',
    'sign_in_error',
    'weak_password',
    'invalid_email',
    'missing_password',
    'network_error',
    'too_many_attempts',
  ]),
];

/** Names of keys, which several languages print on their keyboards as English does. */
const KEY_NAME_KEYS = under('shortcuts', ['key_ctrl', 'key_escape', 'key_delete']);

const english = new Map(leafEntries(MESSAGES.en));
const languages = Object.entries(MESSAGES).filter(([code]) => code !== 'en');

const PLACEHOLDER = /\{\{(\w+)\}\}/g;
/** Emoji (with their presentation selector) and the glyphs the layout relies on. */
const SYMBOL = /\p{Extended_Pictographic}\uFE0F?|[✓→←+]/gu;

const placeholders = (text: string) => [...text.matchAll(PLACEHOLDER)].map((m) => m[1]).sort();
const symbols = (text: string) => (text.match(SYMBOL) ?? []).sort();
const braces = (text: string) => (text.match(/\{\{|\}\}/g) ?? []).length;
const lineFeeds = (text: string) => text.split('\n').length - 1;
const lastWord = (text: string) => text.slice(text.lastIndexOf(' ') + 1);

describe('English table', () => {
  it('holds exactly the designed keys, the notices and the screen texts', () => {
    expect(CATALOGUE_KEYS).toHaveLength(149);
    const expected = [...CATALOGUE_KEYS, ...NOTICE_KEYS, ...SCREEN_TEXT_KEYS, ...KEY_NAME_KEYS];
    expect(new Set(expected).size).toBe(expected.length);
    expect([...english.keys()].sort()).toEqual(expected.sort());
  });

  it('keeps greetings as the only list', () => {
    const lists = [...english].filter(([, value]) => typeof value !== 'string').map(([key]) => key);
    expect(lists).toEqual(['greetings']);
  });

  it('has only well-formed placeholders', () => {
    const malformed = [...english].filter(
      ([, text]) => typeof text === 'string' && braces(text) !== 2 * placeholders(text).length,
    );
    expect(malformed).toEqual([]);
  });

  it.each<[string, string]>([
    ['project.name_placeholder', 'Project name…'],
    ['wizard.name_placeholder', 'Project name...'],
    ['app.syncing', 'Syncing…'],
    ['settings.sync_status_syncing', 'Syncing...'],
    ['project.empty', 'No ideas in «{{category}}»'],
    ['status_tip.idea', "Just a concept — you haven't started working on it yet."],
    ['wizard.step1_title', 'Oops 😈!\nNew project?'],
    ['tutorial.home.settings.emoji', '⚙️'],
  ])('%s keeps its typography', (key, text) => {
    expect(english.get(key)).toBe(text);
  });
});

describe.each(languages)('%s against English', (_code, table) => {
  const leaves = new Map<string, Leaf[1]>(leafEntries(table));
  const shared = [...english].filter(([key]) => leaves.has(key));

  it('has every key of English, and no other', () => {
    expect([...leaves.keys()].sort()).toEqual([...english.keys()].sort());
  });

  it('translates the screen texts rather than copying the English ones', () => {
    // Names that are the same word in some languages ("Orange", "Cyan", "Pink") are left out.
    const copied = SCREEN_TEXT_KEYS.filter(
      (key) => !key.startsWith('accents.') && leaves.get(key) === english.get(key),
    );
    expect(copied).toEqual([]);
  });

  it('keeps placeholders, emoji, symbols and line feeds of every text', () => {
    const differences = shared.flatMap(([key, en]) => {
      const own = leaves.get(key);
      if (typeof en !== 'string' || typeof own !== 'string') return [];
      const same =
        own.trim() !== '' &&
        own === own.trim() &&
        braces(own) === 2 * placeholders(own).length &&
        placeholders(own).join() === placeholders(en).join() &&
        symbols(own).join() === symbols(en).join() &&
        lineFeeds(own) === lineFeeds(en);
      return same ? [] : [{ key, en, own }];
    });
    expect(differences).toEqual([]);
  });

  it('has 15 greetings ending with the same emoji after one blank', () => {
    const own = leaves.get('greetings');
    const en = english.get('greetings');
    if (!Array.isArray(own) || !Array.isArray(en)) throw new Error('greetings must be lists');
    expect(own).toHaveLength(15);
    expect(own.map(lastWord)).toEqual(en.map(lastWord));
    expect(own.every((greeting, i) => greeting.endsWith(` ${lastWord(en[i] ?? '')}`))).toBe(true);
  });
});

describe('greetings in English', () => {
  it('end each in one emoji after one blank', () => {
    const en = english.get('greetings');
    if (!Array.isArray(en)) throw new Error('greetings must be a list');
    expect(en).toHaveLength(15);
    for (const greeting of en) {
      expect(lastWord(greeting)).toMatch(/^\p{Extended_Pictographic}\uFE0F?$/u);
      expect(greeting).not.toMatch(/ {2}/);
    }
  });
});

describe('LANGUAGES', () => {
  it('offers every catalogue language once, and nothing else', () => {
    const codes = LANGUAGES.map((language) => language.code);
    expect(new Set(codes).size).toBe(codes.length);
    expect([...codes].sort()).toEqual(Object.keys(MESSAGES).sort());
  });

  it.each([
    ['de', 'de'],
    ['xx', 'en'],
    ['', 'en'],
    ['constructor', 'en'],
  ])('names the document language %j as %j', (code, expected) => {
    expect(documentLanguage(code)).toBe(expected);
  });
});
