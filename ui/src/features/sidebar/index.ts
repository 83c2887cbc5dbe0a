export { ActivityBar } from "./ActivityBar";
export { SidePanels } from "./SidePanels";
