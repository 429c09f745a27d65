// The web process extension as the program uses it: found beside the executable in the build tree,
// loaded into a real web process (sandboxed or not), with its heap settings in effect there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/web_process.hpp"
#include "app/web_process/protocol.hpp"
#include "support/e2e_app.hpp"
#include "support/temp_dir.hpp"

// What the font cache and the web engine's own heap set up once for the whole process and never
// free. Their libraries have no frame pointers, so a leak's stack ends in them: only the library
// can be named. This program holds only these tests.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace zelv::app {
namespace {

// Runs the main loop until `done` is set by a signal or a callback (no clock involved).
void run_until(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// WebKit's contexts need the toolkit, and the toolkit a display.
class WebProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string display = test::e2e_display();
    if (display.empty()) GTEST_SKIP() << "no virtual display (Xvfb, openbox)";
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bridge: it would keep names and a bus connection for the whole process.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
};

TEST_F(WebProcess, ExtensionFolderIsTakenOnlyWhereItIs) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  test::TempDir elsewhere;
  EXPECT_FALSE(use_web_process_extension(context, elsewhere.path()));
  EXPECT_TRUE(use_web_process_extension(context, ZELV_EXE_DIR));
  g_object_unref(context);
}

TEST_F(WebProcess, ExtensionAppliesItsHeapSettingsInsideTheWebProcess) {
  for (const bool sandboxed : {false, true}) {
    SCOPED_TRACE(sandboxed ? "sandboxed" : "not sandboxed");
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, sandboxed);
    ASSERT_TRUE(use_web_process_extension(context, ZELV_EXE_DIR));
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));

    struct Wait {
      bool loaded = false, ended = false;
    } wait;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<Wait*>(p)->loaded = true;
                     }),
                     &wait);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
                       static_cast<Wait*>(p)->ended = static_cast<Wait*>(p)->loaded = true;
                     }),
                     &wait);
    webkit_web_view_load_html(view, "<p>heap</p>", "about:blank");
    run_until(wait.loaded);
    ASSERT_FALSE(wait.ended) << "the web process ended";

    bool answered = false;
    std::optional<WebProcessHeap> heap;
    trim_web_process(view, [&](std::optional<WebProcessHeap> h) {
      heap = h;
      answered = true;
    });
    run_until(answered);
    ASSERT_TRUE(heap.has_value()) << "no extension answered";
    EXPECT_TRUE(heap->applied);
    EXPECT_EQ(heap->trim_threshold, web_process::kTrimThreshold);
    EXPECT_EQ(heap->mmap_threshold, web_process::kMmapThreshold);
    EXPECT_GT(heap->in_use, 0u);
    EXPECT_GE(heap->trims, 1u);
    g_object_unref(view);
    g_object_unref(context);
  }
}

}  // namespace
}  // namespace zelv::app
