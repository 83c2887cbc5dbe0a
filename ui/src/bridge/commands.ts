// The wire contract of the back end's commands: each snake_case name with its camelCase
// arguments and its answer (records with snake_case fields, as the back end writes them).

export interface FileEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export interface SearchMatch {
  file_path: string;
  relative_path: string;
  line_number: number;
  line_text: string;
  match_count: number;
}

export interface ReplaceResult {
  file_path: string;
  relative_path: string;
  match_count: number;
}

export interface GitChange {
  path: string;
  status: string;
}

export interface GitStatus {
  available: boolean;
  is_repo: boolean;
  branch: string | null;
  changes: GitChange[];
  message: string | null;
}

export interface BuildResult {
  output: string;
  artifact_path: string | null;
}

export interface ToolStatus {
  name: string;
  installed: boolean;
  version: string | null;
  detail: string | null;
}

export interface RunTarget {
  id: string;
  name: string;
  platform: string;
  status: string;
}

// Records whose fields the page's own work will spell out when it reads them.
export type ProjectDetection = Record<string, unknown>;
export type DoctorReport = Record<string, unknown>;

interface SearchOptions {
  projectPath: string;
  query: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  regex: boolean;
  filesToInclude: string;
  filesToExclude: string;
}

type NoArgs = Record<string, never>;

export interface Commands {
  greet: { args: { name: string }; answer: string };
  get_default_terminal_directory: { args: NoArgs; answer: string };
  list_project_files: { args: { path: string }; answer: FileEntry[] };
  read_project_file: { args: { projectPath: string; filePath: string }; answer: string };
  write_project_file: {
    args: { projectPath: string; filePath: string; content: string };
    answer: null;
  };
  open_file: { args: { path: string }; answer: null };
  search_project: { args: SearchOptions; answer: SearchMatch[] };
  replace_in_project: { args: SearchOptions & { replacement: string }; answer: ReplaceResult[] };
  git_status: { args: { projectPath: string }; answer: GitStatus };
  git_stage: { args: { projectPath: string; filePath: string }; answer: string };
  git_unstage: { args: { projectPath: string; filePath: string }; answer: string };
  git_discard: { args: { projectPath: string; filePath: string }; answer: string };
  git_commit: { args: { projectPath: string; message: string }; answer: string };
  git_pull: { args: { projectPath: string }; answer: string };
  git_push: { args: { projectPath: string }; answer: string };
  git_init: { args: { projectPath: string }; answer: string };
  git_clone: { args: { repositoryUrl: string; destination: string }; answer: string };
  run_flutter_project: { args: { projectPath: string; deviceId: string }; answer: string };
  stop_flutter_project: { args: NoArgs; answer: string };
  flutter_hot_reload: { args: NoArgs; answer: string };
  flutter_hot_restart: { args: NoArgs; answer: string };
  flutter_build: {
    args: { projectPath: string; target: string; mode: string };
    answer: BuildResult;
  };
  start_terminal: {
    args: { terminalId: string; cwd?: string | null; rows: number; cols: number };
    answer: boolean;
  };
  write_terminal: { args: { terminalId: string; data: string }; answer: null };
  resize_terminal: { args: { terminalId: string; rows: number; cols: number }; answer: null };
  stop_terminal: { args: { terminalId: string }; answer: null };
  analyze_project_doctor: { args: { projectPath: string; output: string }; answer: DoctorReport };
  apply_safe_fix: {
    args: {
      projectPath: string;
      fixType: string;
      packageName?: string | null;
      candidateVersion?: string | null;
    };
    answer: string;
  };
  detect_project: { args: { path: string }; answer: ProjectDetection };
  check_environment: { args: { projectType?: string | null }; answer: ToolStatus[] };
  detect_devices: { args: NoArgs; answer: RunTarget[] };
  detect_run_targets: { args: { projectPath: string }; answer: RunTarget[] };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];
