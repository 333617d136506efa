// A task of the page's own. A chain of promises runs from start to end without letting anything
// else in: a long one awaits this now and then, so that input, frames and the host's watch get
// their turn. A message rather than a timer: a timer set from a timer waits at least 4 ms.

export const nextTask = (): Promise<void> =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
