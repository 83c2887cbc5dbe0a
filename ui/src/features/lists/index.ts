export { WindowedList } from "./WindowedList";
