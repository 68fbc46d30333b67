/*
 * Starts the desktop program, runs its GTK main loop and takes everything down again in a fixed
 * order. A short-lived thread assembles the start-up context, then the calling thread initialises
 * GTK, claims the single instance and builds the window, command, update and sticker objects. The
 * callbacks in the options tie these together by capturing local pointers that are filled in
 * later, so several of them test for null. Failures before the main loop return 101, while a
 * second start and a normal exit return 0.
 */
#include "platform/desktop_run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "brand_overlay/brand_overlay.h"
#include "brand_overlay/brand_overlay_commands.h"
#include "fmod/studio_check/check_run.h"
#include "lib/command_layer.h"
#include "lib/commands/update_commands.h"
#include "lib/fault_log.h"
#include "lib/process_setup.h"
#include "lib/run.h"
#include "platform/app_config.h"
#include "platform/asset_table.h"
#include "platform/desktop.h"
#include "platform/gtk_host.h"
#include "platform/single_instance.h"
#include "platform/ui_thread.h"
#include "updates/update_state.h"

namespace tolvaric::platform {

namespace {

// 8388608 bytes; the error text for a failed thread creation repeats the size as 8MiB, so change
// both together.
constexpr size_t CONTEXT_THREAD_STACK = size_t{8} * 1024 * 1024;

int fail(const std::string& text) {
  std::fprintf(stderr, "error while running Tolvaric Engine: %s\n", text.c_str());
  return 101;
}

// What the windows are built from; fixed once per process.
struct AppContext {
  const EmbeddedAssetTable* assets = nullptr;
  std::string data_dir;
  std::string version;
};

// Lives on the starter's stack and is shared without a lock: the worker alone touches it between
// creation and join.
struct ContextThread {
  const EmbeddedAssetTable* assets;
  AppContext context;
  bool failed = false;
};

AppContext build_app_context(const EmbeddedAssetTable& assets) {
  AppContext context;
  context.assets = &assets;
  context.data_dir =
      (std::filesystem::path(g_get_user_data_dir()) / std::string(config::kIdentifier)).string();
  context.version = application_version();
  return context;
}

// An exception leaving a thread's entry function would terminate the process, so it is logged here
// and passed on as the failed flag.
void* run_context_creation(void* data) {
  auto* job = static_cast<ContextThread*>(data);
  try {
    job->context = build_app_context(*job->assets);
  } catch (...) {
    log_internal_fault("start-up", std::current_exception());
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

int run_desktop(int argc, char** argv) {
  configure_process();
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }

  // The asset table and the rest of the context are assembled on a thread with a large stack.
  ContextThread job{&embedded_asset_table(), {}, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK);
  pthread_t thread;
  // pthread_create returns the error number instead of setting errno, hence strerror on the
  // result.
  if (const int error = pthread_create(&thread, &attributes, run_context_creation, &job)) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    return 101;
  }
  pthread_attr_destroy(&attributes);
  pthread_setname_np(thread, "tolvaric-context");
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    return 101;
  }
  const AppContext context = job.context;

  // Windows are placed by the program (the corner sticker), which only X11 allows.
  gdk_set_allowed_backends("x11");
  // The backend restriction has to come before this call, which opens the display. Unlike
  // gtk_init, it returns false when that fails, so the message can name DISPLAY.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("cannot open display: ") + (display ? display : ""));
  }
  mark_ui_thread();
  g_set_prgname(std::string(config::kPackageName).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());

  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<GtkHost> host;
  std::unique_ptr<CommandLayer> commands;
  std::unique_ptr<BrandOverlay> overlay;
  std::unique_ptr<updates::Updates> updater;

  // A second start only brings this copy forward once its first view has been shown.
  SingleInstance instance(context.data_dir, [&] {
    // A second start can arrive before the command layer exists. Testing commands also covers
    // host, which is created before it.
    if (!commands || !commands->state().initialViewReady.load()) return;
    if (!host->has_window(kMainLabel)) return;
    (void)host->unminimize_window(kMainLabel);
    (void)host->show_window(kMainLabel);
    (void)host->focus_window(kMainLabel);
  });
  if (!instance.claim()) return 0;

  DesktopOptions options;
  options.assets = context.assets;
  options.data_dir = context.data_dir;
  options.automation = automation;
  options.version = context.version;
  options.on_command = [&](const std::string& command, const std::string& args,
                           const PageReplyFn& reply) {
    // The reply is copied into the callback because the answer may come after this handler has
    // returned.
    commands->dispatch_command(kMainLabel, command, args, [reply](CommandReply answer) {
      reply(PageReply{answer.refused, std::move(answer.text)});
    });
  };
  options.veto_close = [&]() {
    TolvaricState& state = commands->state();
    // With a job running and no confirmation, the page is told and the window stays open; once
    // closeConfirmed is set, the same request passes even though the job still runs.
    if (!state.jobRunning.load() && !fmod::studio_check_running()) return false;
    if (state.closeConfirmed.load()) return false;
    (void)host->emit_to_window(kMainLabel, "app:close-requested", "null");
    return true;
  };
  options.on_main_configured = [&] {
    // The overlay is created after the main window and released before the final event drain, so
    // this can fire without one.
    if (overlay) overlay->update();
  };
  options.on_main_moved = [&] {
    if (overlay) overlay->on_main_moved();
  };
  options.on_focus_in = [&] {
    if (updater) on_main_window_focus_changed(*updater, true);
  };
  options.on_sticker_loaded = [&] {
    if (overlay) overlay->on_page_loaded();
  };
  options.on_compositing_changed = [&](bool composited) {
    if (overlay) overlay->set_transparent(composited);
  };

  // Each object takes a reference to an earlier one, so the creation order is fixed.
  desktop = std::make_unique<Desktop>(std::move(options));
  host = std::make_unique<GtkHost>(*desktop);
  commands = std::make_unique<CommandLayer>(*host);
  updater = std::make_unique<updates::Updates>(*host, updates::program_updater_factory());
  register_update_commands(*commands, *updater);

  std::string error;
  if (!desktop->create_main_window(error)) return fail(error);

  // The corner sticker; without it the program still works.
  overlay = std::make_unique<BrandOverlay>(
      *host, [&desktop](std::string_view label, std::string_view script) {
        // The views may be gone when the posted task runs, so it carries its own copies.
        std::string name(label), text(script);
        post_to_ui([&desktop, name, text] {
          if (desktop) desktop->run_script(name, text);
        });
      });
  register_brand_overlay_commands(*commands, *overlay);
  // The callback reports changes only, so the initial state is set by hand.
  overlay->set_transparent(desktop->composited());
  if (!desktop->create_sticker_window(error)) {
    std::fprintf(stderr, "Could not create the corner sticker: %s\n", error.c_str());
  } else if (auto through = host->set_ignore_cursor_events(kStickerLabel, true); !through) {
    std::fprintf(stderr, "Could not create the corner sticker: %s\n", through.error().c_str());
  }

  updater->start_periodic_task();
  gtk_main();

  // The update task stops first: it reports through the windows that are about to go.
  updater->stop();
  // Nothing may reach the windows any more; then the shutdown rules of the command layer: a
  // committed direct apply finishes, a studio check's processes are killed.
  host->close();
  overlay.reset();
  // Only shut down here, not released: on_command and veto_close use commands without a null test,
  // and events handled in the drain below may still call them.
  commands->shutdown();
  close_ui_queue();
  // FALSE means never wait: the loop handles what is ready and ends when nothing is left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Goes before the updater, to which its update commands were given a reference.
  commands.reset();
  updater.reset();
  desktop.reset();
  return 0;
}

}  // namespace tolvaric::platform
