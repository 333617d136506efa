import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import "./styles/index.css";

export function mountApp(): void {
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("Elemento raiz da aplicação não encontrado.");
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

mountApp();
