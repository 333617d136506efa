// Start-up failures end with 101 and one stderr line before any window; the context thread.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <algorithm>

#include "app/context_thread.h"
#include "platform/gtk/application.h"

namespace lumenpage::app {
namespace {

TEST(Startup, FailingContextBuildExits101WithOneLineAndNoWindow) {
  StartupSeams seams;
  seams.build_context = [](platform::EmbeddedAssetSet, platform::WindowIcon) {
    return std::optional<platform::ApplicationContext>();
  };
  // Capturing stderr around run alone keeps the line count limited to what the start-up failure
  // path prints.
  testing::internal::CaptureStderr();
  const int code = run(std::move(seams));
  const std::string stderr_text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  // Exactly one newline, together with the ends_with check, means the message is a single complete
  // line with nothing printed after it.
  EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1) << stderr_text;
  EXPECT_TRUE(stderr_text.ends_with("\n"));
  EXPECT_NE(stderr_text.find("context"), std::string::npos) << stderr_text;
  // GTK was never started, so no window can have existed.
  EXPECT_EQ(gdk_display_get_default(), nullptr);
}

TEST(ContextThread, RunsNamedWithAnEightMebibyteStackAndIsJoined) {
  std::size_t stack = 0;
  // Sixteen bytes is the pthread name limit including the terminator, so the 32-character name
  // comes back cut to its first 15 characters.
  char name[16] = {};
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // The lambda inspects the thread it runs on, and its captured results are read only after
  // run_on_thread returns, so the checks below depend on that thread having been joined.
  const auto error = run_on_thread(kContextThreadName, kContextThreadStackBytes, [&] {
    pthread_attr_t attributes;
    // pthread_getattr_np reports the stack size the running thread actually received, not only the
    // requested value.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(kContextThreadName.size(), 32u);
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, std::string(kContextThreadName.substr(0, 15)).c_str());
  EXPECT_TRUE(other_thread);
}

TEST(ContextThread, ThreadThatCannotStartIsAnError) {
  bool ran = false;
  // No system grants a stack this large.
  const auto error = run_on_thread(kContextThreadName, std::size_t(1) << 62, [&] { ran = true; });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("unable to create thread with")) << *error;
  // The body must never run when its thread could not be created.
  EXPECT_FALSE(ran);
}

class FailingService : public platform::Service {
 public:
  std::string_view name() const override { return "sql"; }
  std::optional<std::string> initialize(const platform::ApplicationContext&) override {
    return "unable to open database file";
  }
  void handle(std::string_view, const platform::CommandRequest&,
              const platform::Responder&) override {}
};

class StartedService : public platform::Service {
 public:
  explicit StartedService(bool* started) : started_(started) {}
  std::string_view name() const override { return "dialog"; }
  std::optional<std::string> initialize(const platform::ApplicationContext&) override {
    *started_ = true;
    return std::nullopt;
  }
  void handle(std::string_view, const platform::CommandRequest&,
              const platform::Responder&) override {}

 private:
  bool* started_;
};

TEST(ServiceStartup, InitialisesInOrderAndNamesTheServiceThatFailed) {
  bool started = false;
  // StartedService comes first, so started being true shows that services are initialised in order
  // and that earlier ones have already run when a later one fails.
  std::vector<std::unique_ptr<platform::Service>> services;
  services.push_back(std::make_unique<StartedService>(&started));
  services.push_back(std::make_unique<FailingService>());
  // A default ApplicationContext is enough because neither test service reads it.
  const auto error = platform::initialize_services(services, platform::ApplicationContext{});
  EXPECT_TRUE(started);
  ASSERT_TRUE(error.has_value());
  // The error joins the failing service's name with its own reason.
  EXPECT_EQ(*error, "service sql failed to initialize: unable to open database file");
}

}  // namespace
}  // namespace lumenpage::app
