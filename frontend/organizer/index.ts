// The organizer area: calendar, contacts, tasks and notes. Loaded on first use.
export { CalendarScreen, ContactsScreen, TasksScreen } from "./screens";
