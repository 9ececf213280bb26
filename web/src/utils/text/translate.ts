/** The catalogue lookup that display helpers are given: key, named values, and the count for plurals. */
export type Translate = (key: string, named?: Record<string, unknown>, plural?: number) => string
