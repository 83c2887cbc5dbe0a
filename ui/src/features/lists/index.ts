export { WindowedList } from "./WindowedList";
export { useActiveInView } from "./useActiveInView";
