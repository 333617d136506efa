// How many of the page's tasks ran while `work` did: a chain of promises that never lets the page
// in counts none.
export async function tasksDuring(work: () => Promise<unknown>): Promise<number> {
  let tasks = 0;
  let working = true;
  const count = () => {
    if (!working) return;
    tasks += 1;
    setTimeout(count, 0);
  };
  setTimeout(count, 0);
  try {
    await work();
  } finally {
    working = false;
  }
  return tasks;
}
