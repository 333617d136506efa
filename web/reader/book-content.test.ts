import { describe, expect, it } from "vitest";
import { sanitizeSectionData, withoutMetaRefresh } from "./book-content";

const XHTML = (head: string) =>
  `<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head>${head}<title>t</title></head><body><p>refresh</p></body></html>`;

describe("withoutMetaRefresh", () => {
  it.each([
    ["lower case", '<meta http-equiv="refresh" content="0; url=data:text/html,x"/>'],
    ["mixed case and spaces", '<meta http-equiv=" Refresh " content="1"/>'],
  ])("removes a meta refresh in %s and keeps the rest", (_name, meta) => {
    const result = withoutMetaRefresh(XHTML(meta), "application/xhtml+xml");
    expect(result).not.toMatch(/http-equiv/i);
    expect(result).toContain("<title>t</title>");
    expect(result).toContain("<p>refresh</p>");
  });

  it("leaves markup without a meta refresh untouched", () => {
    const markup = XHTML('<meta http-equiv="content-type" content="text/html"/>');
    expect(withoutMetaRefresh(markup, "application/xhtml+xml")).toBe(markup);
  });

  it("works on HTML sections too", () => {
    const result = withoutMetaRefresh('<html><head><meta http-equiv="refresh" content="0"></head><body>x</body></html>', "text/html");
    expect(result).not.toMatch(/refresh/i);
  });
});

describe("sanitizeSectionData", () => {
  const event = (data: unknown, type: string) => new CustomEvent("data", { detail: { data, type } });

  it("rewrites (X)HTML data, even when it is still a promise", async () => {
    const e = event(Promise.resolve(XHTML('<meta http-equiv="refresh" content="0"/>')), "application/xhtml+xml");
    sanitizeSectionData(e);
    expect(await e.detail.data).not.toMatch(/http-equiv/);
  });

  it("leaves other resources alone", () => {
    const css = "a { color: red } /* refresh */";
    const e = event(css, "text/css");
    sanitizeSectionData(e);
    expect(e.detail.data).toBe(css);
  });
});
