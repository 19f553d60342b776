// The administration area's full screens.
export { QuarantineScreen } from "./quarantine/QuarantineScreen";
