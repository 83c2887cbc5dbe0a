import "./App.css";
import { TitleBar } from "./TitleBar";

// The root of the page: for now the title bar alone over an empty body.
export function App() {
  return (
    <div className="studio-shell" data-theme="dark">
      <TitleBar />
      <div className="studio-body" />
    </div>
  );
}
