#pragma once
// An account's tasks: checking what the client sends, storing changes and listing them with
// the reminder the service still owes the user.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "storage/db.h"

namespace ov {

constexpr size_t kMaxTaskTitle = 300;
constexpr size_t kMaxTaskNotes = 5000;
constexpr size_t kMaxTasks = 5000;

// {tasks, maxTitle}: open tasks first (by due date, then time, then age), then done ones.
nlohmann::json list_tasks(Conn& c, const std::string& account_id);
std::optional<nlohmann::json> task_by_id(Conn& c, const std::string& account_id, const std::string& id);
// Creates a task from {title, dueDate, dueTime, remindAt, starred, notes} or {title, source};
// throws a 400 naming the field.
std::string create_task(Conn& c, const std::string& account_id, const nlohmann::json& body, int64_t now_ms);
// Applies any of title, notes, dueDate, dueTime, remindAt, starred, done, reminderSeen; false
// when the account has no such task.
bool change_task(Conn& c, const std::string& account_id, const std::string& id, const nlohmann::json& body, int64_t now_ms);

}  // namespace ov
