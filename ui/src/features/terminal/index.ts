export { BottomPanel } from "./BottomPanel";
