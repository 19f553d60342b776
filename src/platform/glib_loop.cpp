#include "platform/glib_loop.h"

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace orvane {

struct GlibLoop::Impl {
  GMainContext* context = nullptr;  // owned reference
  GMainLoop* loop = nullptr;        // only for a thread of our own
  std::thread thread;
  std::thread::id thread_id;
};

std::unique_ptr<GlibLoop> GlibLoop::ui_thread() {
  std::unique_ptr<GlibLoop> l(new GlibLoop);
  l->impl_ = std::make_unique<Impl>();
  l->impl_->context = g_main_context_ref(g_main_context_default());
  l->impl_->thread_id = std::this_thread::get_id();
  return l;
}

std::unique_ptr<GlibLoop> GlibLoop::own_thread() {
  std::unique_ptr<GlibLoop> l(new GlibLoop);
  l->impl_ = std::make_unique<Impl>();
  Impl* impl = l->impl_.get();
  // The default context: libraries such as dbusmenu put their timeouts there,
  // and no one else runs it in a shell without a GLib loop.
  impl->context = g_main_context_ref(g_main_context_default());
  impl->loop = g_main_loop_new(impl->context, FALSE);
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  impl->thread = std::thread([impl, &mu, &cv, &started] {
    {
      std::lock_guard lock(mu);
      impl->thread_id = std::this_thread::get_id();
      started = true;
    }
    cv.notify_one();
    g_main_loop_run(impl->loop);
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return started; });
  return l;
}

GlibLoop::~GlibLoop() {
  if (impl_->loop) {
    g_main_loop_quit(impl_->loop);
    if (impl_->thread.joinable()) impl_->thread.join();
    g_main_loop_unref(impl_->loop);
  }
  g_main_context_unref(impl_->context);
}

bool GlibLoop::on_loop_thread() const { return std::this_thread::get_id() == impl_->thread_id; }

void GlibLoop::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, impl_->context);
  g_source_unref(source);
}

void GlibLoop::invoke(const std::function<void()>& fn) {
  if (on_loop_thread()) {
    fn();
    return;
  }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  post([&] {
    fn();
    std::lock_guard lock(mu);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done; });
}

}  // namespace orvane
