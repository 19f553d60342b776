// The organizer area: calendar, contacts, tasks and notes. Loaded on first use.
export { ContactsScreen, TasksScreen } from "./screens";
export { CalendarScreen } from "./calendar/CalendarScreen";
export { Reminders } from "./calendar/reminders";
