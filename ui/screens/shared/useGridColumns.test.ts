import { describe, expect, it } from 'vitest';
import { columnsOf } from './useGridColumns';

describe('the columns of a laid-out grid', () => {
  it.each([
    ['four tracks', '274px 274px 274px 274px', 4],
    ['fractional tracks', '273.5px 273.5px', 2],
    ['one track', '1128px', 1],
    ['no tracks', 'none', 1],
    ['nothing', '', 1],
    ['a template not resolved to tracks', 'repeat(auto-fill, minmax(260px, 1fr))', 1],
  ])('%s', (_case, template, columns) => {
    expect(columnsOf(template)).toBe(columns);
  });
});
