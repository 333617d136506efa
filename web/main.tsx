import { mountApp } from "./shell/AppRoot";
import "./styles/index.css";

mountApp();
