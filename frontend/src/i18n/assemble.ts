import type { Dictionary } from "./types";

/** Merges a language's tables in order, a later table winning over an earlier one. */
export function assembleDictionary(...tables: Dictionary[]): Dictionary {
  return Object.freeze(Object.assign({}, ...tables));
}
