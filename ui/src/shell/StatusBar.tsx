import {
  ChevronDown,
  CircleAlert,
  CircleCheck,
  LoaderCircle,
  Play,
  RotateCcw,
  Save,
  Square,
  Terminal,
  Zap,
} from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { RefObject } from "react";

import type { RunTarget } from "../bridge";

import type { MoreMenuActions } from "./MoreMenu";
import { MoreMenu } from "./MoreMenu";
import { SetupPopover } from "./SetupPopover";
import type { SetupInputs } from "./setupStatus";
import { summarizeSetup } from "./setupStatus";
import "./StatusBar.css";

interface StatusBarProps {
  setup: SetupInputs;
  runTargets: RunTarget[];
  selectedTarget: string;
  setSelectedTarget: (id: string) => void;
  flutterRunning: boolean;
  runFlutterProject: () => void;
  flutterHotReload: () => void;
  flutterHotRestart: () => void;
  stopFlutterProject: () => void;
  isSaving: boolean;
  handleSaveFile: () => void;
  showTerminalPanel: () => void;
  redetectProject: () => void;
  recheckTools: () => void;
  moreActions: Omit<MoreMenuActions, "isFlutterProject">;
}

// Closes a popup at any mouse press outside its own area.
function usePressOutside(open: boolean, area: RefObject<HTMLElement | null>, close: () => void) {
  useEffect(() => {
    if (!open) {
      return;
    }
    const onPress = (event: MouseEvent) => {
      if (!area.current?.contains(event.target as Node)) {
        close();
      }
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, area, close]);
}

export function StatusBar(props: StatusBarProps) {
  const { setup, flutterRunning, selectedTarget, runTargets } = props;
  const projectName = setup.projectDetection?.project_name ?? null;
  const [moreMenuOpen, setMoreMenuOpen] = useState(false);
  const [setupPopoverOpen, setSetupPopoverOpen] = useState(false);
  const setupArea = useRef<HTMLDivElement>(null);
  const moreArea = useRef<HTMLDivElement>(null);
  const closeMore = useCallback(() => setMoreMenuOpen(false), []);
  const closeSetup = useCallback(() => setSetupPopoverOpen(false), []);
  usePressOutside(setupPopoverOpen, setupArea, closeSetup);
  usePressOutside(moreMenuOpen, moreArea, closeMore);

  const summary = summarizeSetup(setup);
  const projectOpen = setup.projectPath !== null;
  const isFlutterProject = setup.projectDetection?.flutter.detected === true;
  const SetupIcon = summary.setupBusy
    ? LoaderCircle
    : summary.setupNeedsAttention
      ? CircleAlert
      : CircleCheck;

  return (
    <footer className="statusbar">
      <div className="statusbar-project">
        <span className={`status-dot${projectOpen ? "" : " status-dot-muted"}`} />
        <span className="statusbar-project-name" title={setup.projectPath ?? undefined}>
          {projectName ?? "No project open"}
        </span>
      </div>
      <div className="statusbar-actions">
        <div className="statusbar-diagnostics" ref={setupArea}>
          <button
            type="button"
            className={`statusbar-action statusbar-diagnostics-trigger${
              summary.setupNeedsAttention ? " warning" : ""
            }${setupPopoverOpen ? " active" : ""}`}
            title="Project detection and environment status"
            aria-expanded={setupPopoverOpen}
            onClick={() => setSetupPopoverOpen((open) => !open)}
          >
            <SetupIcon size={13} className={summary.setupBusy ? "spin" : undefined} />
            <span>{summary.setupStatusLabel}</span>
          </button>
          {setupPopoverOpen && (
            <SetupPopover
              inputs={setup}
              summary={summary}
              redetectProject={props.redetectProject}
              recheckTools={props.recheckTools}
            />
          )}
        </div>

        {isFlutterProject && (
          <select
            className="statusbar-target"
            title="Run target"
            aria-label="Run target"
            disabled={runTargets.length === 0}
            value={runTargets.length === 0 ? "" : selectedTarget}
            onChange={(event) => props.setSelectedTarget(event.target.value)}
          >
            {runTargets.length === 0 ? (
              <option value="">No target</option>
            ) : (
              runTargets.map((target) => (
                <option key={target.id} value={target.id}>
                  {`${target.name} · ${target.platform}`}
                </option>
              ))
            )}
          </select>
        )}

        {isFlutterProject &&
          (flutterRunning ? (
            <>
              <button
                type="button"
                className="statusbar-action"
                title="Hot Reload"
                onClick={props.flutterHotReload}
              >
                <Zap size={13} />
                <span className="statusbar-action-label">Reload</span>
              </button>
              <button
                type="button"
                className="statusbar-action"
                title="Hot Restart"
                onClick={props.flutterHotRestart}
              >
                <RotateCcw size={13} />
                <span className="statusbar-action-label">Restart</span>
              </button>
              <button
                type="button"
                className="statusbar-action statusbar-stop"
                title="Stop Flutter project"
                onClick={props.stopFlutterProject}
              >
                <Square size={12} />
                <span className="statusbar-action-label">Stop</span>
              </button>
            </>
          ) : (
            <button
              type="button"
              className="statusbar-action statusbar-run"
              title="Run Flutter project"
              disabled={selectedTarget === ""}
              onClick={props.runFlutterProject}
            >
              <Play size={13} />
              <span>Run</span>
            </button>
          ))}

        <button
          type="button"
          className="statusbar-action"
          title="Save File"
          disabled={!props.moreActions.hasActiveTab || props.isSaving}
          onClick={props.handleSaveFile}
        >
          <Save size={13} />
          <span className="statusbar-action-label">{props.isSaving ? "Saving" : "Save"}</span>
        </button>
        <button
          type="button"
          className="statusbar-action"
          title="Open Terminal"
          onClick={props.showTerminalPanel}
        >
          <Terminal size={13} />
          <span className="statusbar-action-label">Terminal</span>
        </button>
        <div className="statusbar-more" ref={moreArea}>
          <button
            type="button"
            className={`statusbar-action${moreMenuOpen ? " active" : ""}`}
            title="More actions"
            aria-expanded={moreMenuOpen}
            onClick={() => setMoreMenuOpen((open) => !open)}
          >
            <span>More</span>
            <ChevronDown size={13} />
          </button>
          {moreMenuOpen && (
            <MoreMenu actions={{ ...props.moreActions, isFlutterProject }} close={closeMore} />
          )}
        </div>
      </div>
    </footer>
  );
}
