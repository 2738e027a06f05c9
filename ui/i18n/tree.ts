/** A node of a message table: a text, the greetings list, or a sub-table. */
export type MessageNode = string | readonly string[] | MessageTable;

export interface MessageTable {
  readonly [segment: string]: MessageNode;
}

export function isTable(node: MessageNode | undefined): node is MessageTable {
  return typeof node === 'object' && !Array.isArray(node);
}

export function isTextList(node: MessageNode | undefined): node is readonly string[] {
  return Array.isArray(node);
}

/**
 * Follows a dotted key from the top of a table. Only own members count, so a
 * key such as `constructor` never reaches the object prototype.
 */
export function lookupPath(table: MessageTable, key: string): MessageNode | undefined {
  let node: MessageNode | undefined = table;
  for (const segment of key.split('.')) {
    if (!isTable(node) || !Object.hasOwn(node, segment)) return undefined;
    node = node[segment];
  }
  return node;
}

export type Leaf = readonly [key: string, value: string | readonly string[]];

/** Every leaf of a table (texts and lists) under its dotted key, in table order. */
export function leafEntries(table: MessageTable, prefix = ''): Leaf[] {
  return Object.entries(table).flatMap(([segment, node]): Leaf[] => {
    const key = prefix + segment;
    return isTable(node) ? leafEntries(node, `${key}.`) : [[key, node]];
  });
}
