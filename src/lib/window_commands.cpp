/*
 * Adds the window, tray, launch and quit commands to the host's command table, each with its
 * arguments, thread and handler. The two opening commands check their text argument, then share
 * one helper that counts and creates on the UI thread. Windows made there have labels starting
 * with "msg-", and the close, query and busy commands use that prefix to recognise them. Handlers
 * keep a pointer to the host, so it must outlive the table.
 */
#include <string>

#include "lib/builtin_commands.h"
#include "lib/host.h"
#include "lib/window_rules.h"

namespace orvane {

namespace {

// With a start position of 0, rfind can match only at the beginning, so "x-msg-1" is not a mail
// window.
bool is_mail_window(const std::string& label) { return label.rfind("msg-", 0) == 0; }

// Counts, numbers and creates one message or compose window on the UI thread,
// so that two creations at the same moment cannot pass the limit together.
Outcome create_mail_window(Host& host, const std::string& page, int width, int height) {
  // The lambda writes to this local by reference, which is sound only because the call waits for
  // it to finish. It stays a null result unless a step below rejects.
  Outcome out = Outcome::result(nullptr);
  host.run_on_ui_and_wait([&] {
    Shell* shell = host.shell();
    if (!shell) {
      out = Outcome::reject(kWindowFailed);
      return;
    }
    // The count comes from the shell's present labels, so a closed window frees its place. Message
    // and compose windows share the limit: with ten open, either kind is refused.
    int open = 0;
    for (const auto& l : shell->window_labels()) {
      if (is_mail_window(l)) ++open;
    }
    if (open >= kMaxMailWindows) {
      out = Outcome::reject(kTooManyWindows);
      return;
    }
    // The number is used up even if creation fails, so a later attempt gets another label.
    std::string label = "msg-" + std::to_string(host.window_counter.fetch_add(1));
    WindowSpec spec;
    spec.label = label;
    spec.page = page;
    spec.title = "Orvane";
    spec.width = width;
    spec.height = height;
    spec.min_width = 520;
    spec.min_height = 420;
    spec.visible = true;
    if (!shell->create_window(spec)) out = Outcome::reject(kWindowFailed);
  });
  return out;
}

}  // namespace

void register_window_commands(Host& host) {
  using T = ArgType;
  auto& t = host.commands();
  Host* h = &host;

  t.add({"open_message_window", {{"q", T::Text}}, Thread::Async, [h](const Caller&, const Args& a) {
           std::string q = a.text("q");
           if (!valid_message_ref(q)) return Outcome::reject(kBadRequest);
           // A reference may itself contain '%' and '|', so it is encoded again: "a%20b|7" becomes
           // "a%2520b%7C7", and one decoding gives back the reference.
           return create_mail_window(*h, "index.html?msg=" + percent_encode(q), 980, 820);
         }, {}});

  t.add({"open_compose_window", {{"token", T::Text}, {"width", T::Number, true}, {"height", T::Number, true}}, Thread::Async,
         [h](const Caller&, const Args& a) {
           std::string token = a.text("token");
           if (!valid_compose_token(token)) return Outcome::reject(kBadRequest);
           auto [w, hh] = compose_window_size(a.opt_number("width"), a.opt_number("height"));
           // The token needs no encoding, as the check above leaves only ASCII letters and digits.
           return create_mail_window(*h, "index.html?compose=" + token, w, hh);
         }, {}});

  t.add({"close_message_window", {}, Thread::UI, [h](const Caller& c, const Args&) {
           if (is_mail_window(c.label) && h->shell()) {
             std::string label = c.label;
             // Closing the calling window from inside its own call would end the
             // web view under the reply; ask it to close right after.
             h->shell()->post_to_ui([h, label] {
               // The posted task runs later, when the window may already be gone, so it is looked
               // up again by the copied label.
               if (h->shell()->has_window(label)) h->shell()->request_close(label);
             });
           }
           return Outcome::result(nullptr);
         }, {}});

  t.add({"message_window_open", {{"label", T::Text}}, Thread::UI, [h](const Caller&, const Args& a) {
           std::string label = a.text("label");
           // A label without the prefix gives false even if such a window exists.
           return Outcome::result(is_mail_window(label) && h->shell() && h->shell()->has_window(label));
         }, {}});

  t.add({"focus_main", {}, Thread::UI, [h](const Caller&, const Args&) {
           h->bring_main_forward();
           return Outcome::result(nullptr);
         }, {}});

  t.add({"set_close_to_tray", {{"enabled", T::Bool}}, Thread::UI, [h](const Caller&, const Args& a) {
           h->state().close_to_tray.set(a.boolean("enabled"));
           return Outcome::result(nullptr);
         }, {}});

  t.add({"set_pending_work", {{"on", T::Bool}}, Thread::UI, [h](const Caller&, const Args& a) {
           h->state().pending_work.store(a.boolean("on"));
           return Outcome::result(nullptr);
         }, {}});

  t.add({"set_window_busy", {{"busy", T::Bool}}, Thread::UI, [h](const Caller& c, const Args& a) {
           // Calls from other windows change nothing but still get a normal null result.
           if (is_mail_window(c.label)) {
             bool busy = a.boolean("busy");
             h->state().busy_windows.with([&](auto& s) {
               if (busy) {
                 s.insert(c.label);
               } else {
                 s.erase(c.label);
               }
             });
           }
           return Outcome::result(nullptr);
         }, {}});

  t.add({"has_busy_windows", {}, Thread::UI, [h](const Caller&, const Args&) {
           return Outcome::result(h->state().busy_windows.with([](const auto& s) { return !s.empty(); }));
         }, {}});

  // The queue of launch requests waiting for the page: taken whole, in order.
  t.add({"take_launch_requests", {}, Thread::UI, [h](const Caller&, const Args&) {
           Json out = Json::array();
           // Taking and clearing share one with() call; split in two, a request queued in between
           // could be cleared unread.
           h->launches().queue.with([&](auto& q) {
             for (auto& r : q) out.push_back(std::move(r));
             q.clear();
           });
           return Outcome::result(out);
         }, {}});

  t.add({"quit_now", {}, Thread::UI, [h](const Caller&, const Args&) {
           // The flag is set before quit is posted, so it already holds when the shell starts to
           // end. Without a shell, only the flag changes.
           h->state().quitting.store(true);
           if (h->shell()) {
             // Answer the call first; the loop then ends with exit code 0.
             h->shell()->post_to_ui([h] { h->shell()->quit(0); });
           }
           return Outcome::result(nullptr);
         }, {}});
}

}  // namespace orvane
