import { afterEach, describe, expect, it } from "vitest";
import { mountApp } from "./AppRoot";

describe("mountApp", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  it("stops with the Portuguese error and renders nothing without div#root", () => {
    document.body.innerHTML = '<div id="app"></div>';
    expect(() => mountApp()).toThrow(new Error("Elemento raiz da aplicação não encontrado."));
    expect(document.body.innerHTML).toBe('<div id="app"></div>');
  });
});
