import type { en } from './en';

/** The English tree with every text widened to `string`: the shape a full translation must have. */
type Widen<T> = T extends string
  ? string
  : T extends readonly string[]
    ? readonly string[]
    : { readonly [K in keyof T]: Widen<T[K]> };

export type FullMessages = Widen<typeof en>;

type TextPaths<T, Prefix extends string = ''> = {
  [K in keyof T & string]: T[K] extends string
    ? `${Prefix}${K}`
    : T[K] extends readonly string[]
      ? never
      : TextPaths<T[K], `${Prefix}${K}.`>;
}[keyof T & string];

/** Every dotted key that names a text in the English table. */
export type MessageKey = TextPaths<typeof en>;
