import type { LucideIcon } from "lucide-react";
import {
  CircleQuestionMark,
  FileCodeCorner,
  GitBranch,
  Play,
  Save,
  Settings,
  Stethoscope,
} from "lucide-react";

export interface MoreMenuActions {
  hasActiveTab: boolean;
  isFlutterProject: boolean;
  handleSaveFileAs: () => void;
  handleSaveAll: () => void;
  onFormatDocument: () => void;
  runBuild: (target: "apk" | "appbundle") => void;
  onProjectDoctor: () => void;
  showGitStatus: () => void;
  showKeyboardShortcuts: () => void;
  showSettings: () => void;
  showAbout: () => void;
}

interface MoreEntry {
  label: string;
  icon: LucideIcon;
  enabled: boolean;
  action: () => void;
}

function moreEntries(a: MoreMenuActions): (MoreEntry | null)[] {
  return [
    { label: "Save As...", icon: Save, enabled: true, action: a.handleSaveFileAs },
    { label: "Save All", icon: Save, enabled: a.hasActiveTab, action: a.handleSaveAll },
    null,
    {
      label: "Format Document",
      icon: FileCodeCorner,
      enabled: a.hasActiveTab,
      action: a.onFormatDocument,
    },
    null,
    {
      label: "Build APK",
      icon: Play,
      enabled: a.isFlutterProject,
      action: () => a.runBuild("apk"),
    },
    {
      label: "Build App Bundle",
      icon: Play,
      enabled: a.isFlutterProject,
      action: () => a.runBuild("appbundle"),
    },
    null,
    { label: "Project Doctor", icon: Stethoscope, enabled: true, action: a.onProjectDoctor },
    { label: "Git Status", icon: GitBranch, enabled: true, action: a.showGitStatus },
    null,
    {
      label: "Keyboard Shortcuts",
      icon: CircleQuestionMark,
      enabled: true,
      action: a.showKeyboardShortcuts,
    },
    { label: "Settings", icon: Settings, enabled: true, action: a.showSettings },
    { label: "About Halbor Studio", icon: CircleQuestionMark, enabled: true, action: a.showAbout },
  ];
}

interface MoreMenuProps {
  actions: MoreMenuActions;
  close: () => void;
}

export function MoreMenu({ actions, close }: MoreMenuProps) {
  return (
    <div className="statusbar-more-menu" role="menu" aria-label="More actions">
      {moreEntries(actions).map((entry, index) => {
        if (entry === null) {
          return <div key={`divider-${index}`} className="menu-divider" role="separator" />;
        }
        const Icon = entry.icon;
        return (
          <button
            key={entry.label}
            type="button"
            role="menuitem"
            className="statusbar-more-item"
            disabled={!entry.enabled}
            onClick={() => {
              close();
              entry.action();
            }}
          >
            <Icon size={14} />
            <span>{entry.label}</span>
          </button>
        );
      })}
    </div>
  );
}
