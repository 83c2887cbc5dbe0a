// The back end a window of an open Flutter project meets on start, for tests of the whole page:
// a project in the address, its tools, targets and an empty tree, every terminal stoppable.
import { installFakeBridge } from "./fakeBridge";
import type { FakeBridge } from "./fakeBridge";
import { flutterDetection, flutterTools, linuxTargets } from "./fixtures";

export const shopAppAddress = "/?projectPath=%2Fhome%2Fdev%2Fshop_app";

export function installAppBridge(): FakeBridge {
  localStorage.clear();
  return installFakeBridge()
    .answer("get_default_terminal_directory", "/home/dev")
    .answer("detect_project", flutterDetection())
    .answer("list_project_files", [])
    .answer("check_environment", flutterTools)
    .answer("detect_devices", [])
    .answer("detect_run_targets", linuxTargets)
    .answer("stop_terminal", null);
}
