/* bare-webkit FILE.html: one GTK window with one web view showing FILE.html,
 * printing "trace MS page-loaded" (monotonic ms) when the load finishes and
 * "trace MS title TEXT" whenever the page sets its title (a benchmark page
 * reports its figures that way). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView* v, WebKitLoadEvent ev, gpointer data) {
  (void)v;
  (void)data;
  if (ev == WEBKIT_LOAD_FINISHED) {
    fprintf(stderr, "trace %lld page-loaded main\n", (long long)(g_get_monotonic_time() / 1000));
    fflush(stderr);
  }
}

static void on_title(WebKitWebView* v, GParamSpec* pspec, gpointer data) {
  (void)pspec;
  (void)data;
  const gchar* title = webkit_web_view_get_title(v);
  fprintf(stderr, "trace %lld title %s\n", (long long)(g_get_monotonic_time() / 1000), title ? title : "");
  fflush(stderr);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bare-webkit FILE.html\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1320, 840);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gchar* uri = g_filename_to_uri(argv[1], NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
