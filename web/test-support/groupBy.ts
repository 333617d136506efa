// foliate-js's EPUB reader groups a package's metadata with Object.groupBy and Map.groupBy, which
// the web engine has and Node.js 20, on which the page tests may run, lacks.
type Key = (item: unknown, index: number) => unknown;
const withGroupBy = { object: Object as unknown as { groupBy?: unknown }, map: Map as unknown as { groupBy?: unknown } };

withGroupBy.object.groupBy ??= (items: Iterable<unknown>, key: Key) => {
  const groups: Record<PropertyKey, unknown[]> = Object.create(null);
  let index = 0;
  for (const item of items) (groups[key(item, index++) as PropertyKey] ??= []).push(item);
  return groups;
};
withGroupBy.map.groupBy ??= (items: Iterable<unknown>, key: Key) => {
  const groups = new Map<unknown, unknown[]>();
  let index = 0;
  for (const item of items) {
    const name = key(item, index++);
    const group = groups.get(name);
    if (group) group.push(item);
    else groups.set(name, [item]);
  }
  return groups;
};
