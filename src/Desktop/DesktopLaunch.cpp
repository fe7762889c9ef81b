/*
 * Starts programs through GIO from a desktop entry's id, an entry file or a URI's default handler.
 * Each way first sets up a main context of its own, finds the application, and hands it to one
 * shared launch step that prepares the environment and turns a GError into Command::Failure. The
 * context is declared first so that it is destroyed last, after the GIO objects.
 */
#include "Desktop/DesktopLaunch.h"

#include "Process/ChildEnvironment.h"
#include "Process/Command.h"

#include <csignal>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <unistd.h>

namespace quorvane {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Object = std::unique_ptr<T, ObjectUnref>;

// A GError's message, freeing it.
std::string messageOf(GError* error) {
    // The message is copied before the error is freed; the caller's pointer is dangling
    // afterwards.
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// In the launched program's process, before the program starts.
void childSetup(gpointer) {
    // An ignored signal and the signal mask both survive exec, so they are reset here. This runs
    // between fork and exec, where only async-signal-safe calls are allowed.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A session of its own detaches the program from the app's controlling terminal and process
    // group.
    setsid();
}

// What GIO does later (the answer to a D-Bus activation) is attached to a context of this
// thread's own, never to the default one that the windows' loop runs; it runs what is ready
// when the launch is done.
class ThreadContext {
public:
    ThreadContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadContext() {
        // FALSE keeps the iteration from blocking: the loop ends once nothing is ready, without
        // waiting for answers still to come.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    GMainContext* context_;
};

void launch(GAppInfo* app, const std::string& name, const std::vector<std::string>& uris) {
    GList* list = nullptr;
    for (const auto& uri : uris) {
        // The list borrows the strings of `uris`, so g_list_free later frees only the links.
        list = g_list_append(list, const_cast<char*>(uri.c_str()));
    }
    Object<GAppLaunchContext> context(g_app_launch_context_new());
    // `before` is the value from before the app's own change; when there was none, the variable is
    // removed for the launched program.
    for (const auto& [variable, before] : variablesSetForApplicationOnly()) {
        if (before) {
            g_app_launch_context_setenv(context.get(), variable.c_str(), before->c_str());
        } else {
            g_app_launch_context_unsetenv(context.get(), variable.c_str());
        }
    }
    GError* error = nullptr;
    // Only the desktop-entry call accepts childSetup; other kinds of GAppInfo are launched without
    // it.
    gboolean launched = G_IS_DESKTOP_APP_INFO(app)
                            ? g_desktop_app_info_launch_uris_as_manager(
                                  G_DESKTOP_APP_INFO(app), list, context.get(), G_SPAWN_SEARCH_PATH,
                                  childSetup, nullptr, nullptr, nullptr, &error)
                            : g_app_info_launch_uris(app, list, context.get(), &error);
    g_list_free(list);
    if (!launched) {
        throw Command::Failure("can't open " + name + ": " + messageOf(error));
    }
}

} // namespace

void DesktopLaunch::entry(const std::string& id, const std::vector<std::string>& uris) {
    ThreadContext thread;
    // GIO's ids include the suffix: "org.gnome.Terminal" is looked up as
    // "org.gnome.Terminal.desktop".
    Object<GDesktopAppInfo> app(g_desktop_app_info_new((id + ".desktop").c_str()));
    if (!app) {
        throw Command::Failure("there's no application " + id);
    }
    launch(G_APP_INFO(app.get()), id, uris);
}

void DesktopLaunch::entryFile(const std::filesystem::path& file, const std::string& id,
                              const std::vector<std::string>& uris) {
    ThreadContext thread;
    Object<GDesktopAppInfo> app(g_desktop_app_info_new_from_filename(file.c_str()));
    if (!app) {
        throw Command::Failure("there's no application " + id);
    }
    launch(G_APP_INFO(app.get()), id, uris);
}

void DesktopLaunch::withDefault(const std::string& uri, const std::string& name) {
    ThreadContext thread;
    Object<GFile> file(g_file_new_for_uri(uri.c_str()));
    GError* error = nullptr;
    // On failure GIO sets `error`, and messageOf frees it while the exception is built.
    Object<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, &error));
    if (!app) {
        throw Command::Failure("can't open " + name + ": " + messageOf(error));
    }
    launch(app.get(), name, {uri});
}

std::string DesktopLaunch::fileURI(const std::filesystem::path& path) {
    Object<GFile> file(g_file_new_for_path(path.c_str()));
    char* uri = g_file_get_uri(file.get());
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

} // namespace quorvane
