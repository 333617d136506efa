import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";

export function AppRoot() {
  return <App />;
}

/** Mounts the page into div#root; nothing is rendered when the element is missing. */
export function mountApp(): void {
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("Elemento raiz da aplicação não encontrado.");
  createRoot(rootElement).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
