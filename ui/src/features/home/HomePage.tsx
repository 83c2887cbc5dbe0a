import { FolderOpen, Plus } from "lucide-react";

import "./HomePage.css";

interface HomePageProps {
  handleNewFile: () => void;
  handleOpenProject: () => void;
}

// Stand-in until the home view lands: the welcome and its two ways to begin.
export function HomePage({ handleNewFile, handleOpenProject }: HomePageProps) {
  return (
    <div className="home-page">
      <div className="topbar">
        <span>Home</span>
        <span className="topbar-status">
          <span className="status-dot" /> Ready
        </span>
      </div>
      <div className="home-content">
        <div className="hero">
          <div className="hero-eyebrow">DEVELOPER WORKSPACE</div>
          <h1>Build without the setup headache.</h1>
          <p>
            Open a project or create a file. Halbor Studio checks the project setup as soon as a
            workspace opens.
          </p>
          <div className="hero-actions">
            <button type="button" className="primary-button" onClick={handleNewFile}>
              <Plus size={15} /> New File
            </button>
            <button type="button" className="secondary-button" onClick={handleOpenProject}>
              <FolderOpen size={15} /> Open Project
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
