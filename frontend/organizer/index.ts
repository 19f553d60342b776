// The organizer area: calendar, contacts, tasks and notes. Loaded on first use.
export { CalendarScreen } from "./calendar/CalendarScreen";
export { Reminders } from "./calendar/reminders";
export { ContactsScreen } from "./ContactsScreen";
export { TasksScreen } from "./TasksScreen";
export { NotesBox } from "./NotesBox";
export { addTaskFromMessage } from "./taskFromMessage";
export { ContactCard } from "./ContactCard";
