import { FolderOpen, GitBranch, Plus } from "lucide-react";
import type { LucideIcon } from "lucide-react";

import "./HomePage.css";

interface HomePageProps {
  handleNewFile: () => void;
  handleOpenProject: () => void;
  handleCloneRepository: () => void;
}

// What a window shows at start: a short welcome and the three ways to begin.
export function HomePage({
  handleNewFile,
  handleOpenProject,
  handleCloneRepository,
}: HomePageProps) {
  const cards: [string, string, LucideIcon, () => void][] = [
    ["New File", "Create an untitled file", Plus, handleNewFile],
    ["Clone Repository", "Clone a project from Git", GitBranch, handleCloneRepository],
    ["Open Project", "Open an existing local project", FolderOpen, handleOpenProject],
  ];
  return (
    <div className="home-page">
      <div className="topbar">
        <span className="topbar-breadcrumb">Home</span>
        <span className="topbar-status">
          <span className="topbar-status-dot" />
          Ready
        </span>
      </div>
      <div className="home-content">
        <section className="hero">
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
        </section>

        <section className="quick-start">
          <div className="quick-start-header">
            <strong>Quick Start</strong>
            <span>Choose how to begin</span>
          </div>
          <div className="quick-cards">
            {cards.map(([title, description, Icon, action]) => (
              <button key={title} type="button" className="quick-card" onClick={action}>
                <span className="quick-card-icon">
                  <Icon size={16} />
                </span>
                <span className="quick-card-text">
                  <strong>{title}</strong>
                  <small>{description}</small>
                </span>
              </button>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}
