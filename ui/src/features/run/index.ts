export type { FlutterRun } from "./useFlutterRun";
export { useFlutterRun } from "./useFlutterRun";
