// The wire contract of the back end's commands: each snake_case name with its camelCase
// arguments and its answer (records with snake_case fields, as the back end writes them;
// an absent optional value is null, never left out).

export interface GitDetection {
  detected: boolean;
  available: boolean;
  root: string | null;
}

export interface FlutterDetection {
  detected: boolean;
  confidence: number | null;
  pubspec_path: string | null;
  package_name: string | null;
  version: string | null;
  description: string | null;
  dart_sdk_requirement: string | null;
  flutter_sdk_requirement: string | null;
  sdk_path: string | null;
  sdk_version: string | null;
  sdk_channel: string | null;
}

export interface AndroidDetection {
  detected: boolean;
  android_directory: string | null;
  application_id: string | null;
  compile_sdk: string | null;
  min_sdk: string | null;
  target_sdk: string | null;
  gradle_detected: boolean;
  gradle_version: string | null;
  agp_version: string | null;
  java_compatibility: string | null;
}

export interface DetectedFiles {
  pubspec: boolean;
  android: boolean;
  lib: boolean;
  test: boolean;
  ios: boolean;
  web: boolean;
  windows: boolean;
  linux: boolean;
  macos: boolean;
}

export interface ProjectDetection {
  project_path: string;
  project_type: string;
  project_name: string;
  is_git_repository: boolean;
  has_flutter_manifest: boolean;
  has_android_module: boolean;
  has_dart_files: boolean;
  git: GitDetection;
  flutter: FlutterDetection;
  android: AndroidDetection;
  files: DetectedFiles;
  framework: string;
  status: "detected" | "unknown";
  messages: string[];
}

export interface ToolStatus {
  name: string;
  installed: boolean;
  version: string | null;
  detail: string;
}

export interface RunTarget {
  id: string;
  name: string;
  // "Web", "Windows", "Android", "iOS", "macOS", "Linux" or "Other".
  platform: string;
  status: string;
}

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
  // Git's two status columns apart: what is staged and what is not ("" for a blank).
  index: string;
  worktree: string;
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

export type DoctorSeverity = "error" | "warning" | "info";

export interface DoctorIssue {
  id: string;
  severity: DoctorSeverity;
  category: string;
  title: string;
  message: string;
  evidence: string[];
  affected_packages: string[];
  recommendation: string;
  fix_available: boolean;
  fix_type: string;
  fix_package: string | null;
  fix_version: string | null;
  fix_command: string | null;
  fix_description: string | null;
  requires_confirmation: boolean;
}

export interface DoctorReport {
  healthy: boolean;
  errors: number;
  warnings: number;
  info: number;
  issues: DoctorIssue[];
}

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
  check_environment: {
    args: { projectType?: string | null; projectPath?: string | null };
    answer: ToolStatus[];
  };
  detect_devices: { args: NoArgs; answer: RunTarget[] };
  detect_run_targets: { args: { projectPath: string }; answer: RunTarget[] };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandAnswer<K extends CommandName> = Commands[K]["answer"];
