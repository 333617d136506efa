#include "platform/services/router.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/permissions.h"

namespace lumenpage::platform {
namespace {

// Answers every command with its own name, so a test sees which service ran.
class EchoService : public Service {
 public:
  explicit EchoService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::optional<std::string> initialize(const ApplicationContext&) override { return {}; }
  // The answer is a JSON string such as "fs:read_file", so a row can check the chosen service and
  // the command passed to it.
  void handle(std::string_view command, const CommandRequest&, const Responder& respond) override {
    respond(json_response("\"" + name_ + ":" + std::string(command) + "\""));
  }

 private:
  std::string name_;
};

struct RouteCase {
  const char* label;
  std::string command;
  std::string window;
  int status;
  std::string body;
};

class RouteCommand : public ::testing::TestWithParam<RouteCase> {
 protected:
  RouteCommand() {
    services_.push_back(std::make_unique<EchoService>("dialog"));
    services_.push_back(std::make_unique<EchoService>("fs"));
    services_.push_back(std::make_unique<EchoService>("sql"));
  }
  Permissions permissions_ = default_permissions();
  std::vector<std::unique_ptr<Service>> services_;
};

TEST_P(RouteCommand, ChecksTheGrantTableBeforeTheService) {
  CommandRoutes routes;
  // Claims only read_library_file. Returning false passes any other name on to the services.
  routes.handler = [](const CommandRequest& request, const Responder& respond) {
    if (request.name != "read_library_file") return false;
    respond(json_response("\"host\""));
    return true;
  };
  routes.services = &services_;
  routes.permissions = &permissions_;

  CommandRequest request;
  request.name = GetParam().command;
  request.window_label = GetParam().window;
  std::vector<CommandResponse> answers;
  // Collects every answer, so the test can show that each request gets exactly one.
  route_command(routes, request, [&](CommandResponse response) { answers.push_back(response); });

  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, GetParam().status);
  EXPECT_EQ(answers[0].body, GetParam().body);
}

// read_library_file is answered for the window "other", so the host handler is not limited by the
// grant table. Granted names reach the service that plugin:<service>| names. Commands missing from
// the table, or asked from a window other than main, get 400 and "not allowed by ACL". Names that
// fit neither path, including one differing only in case, get "not found".
INSTANTIATE_TEST_SUITE_P(
    Rows, RouteCommand,
    ::testing::Values(
        RouteCase{"host_command_skips_the_table", "read_library_file", "other", 200, "\"host\""},
        RouteCase{"granted_fs", "plugin:fs|read_file", "main", 200, "\"fs:read_file\""},
        RouteCase{"granted_open_handle", "plugin:fs|open", "main", 200, "\"fs:open\""},
        RouteCase{"granted_sql_execute", "plugin:sql|execute", "main", 200, "\"sql:execute\""},
        RouteCase{"granted_dialog", "plugin:dialog|message", "main", 200, "\"dialog:message\""},
        RouteCase{"exists_refused", "plugin:fs|exists", "main", 400,
                  "\"Command plugin:fs|exists not allowed by ACL\""},
        RouteCase{"read_through_handle_refused", "plugin:fs|read", "main", 400,
                  "\"Command plugin:fs|read not allowed by ACL\""},
        RouteCase{"rename_refused", "plugin:fs|rename", "main", 400,
                  "\"Command plugin:fs|rename not allowed by ACL\""},
        RouteCase{"window_close_refused", "plugin:window|close", "main", 400,
                  "\"Command plugin:window|close not allowed by ACL\""},
        RouteCase{"other_window_refused", "plugin:fs|read_file", "second", 400,
                  "\"Command plugin:fs|read_file not allowed by ACL\""},
        RouteCase{"unknown_name", "read_library_files", "main", 400,
                  "\"Command read_library_files not found\""},
        RouteCase{"case_differs", "Read_library_file", "main", 400,
                  "\"Command Read_library_file not found\""}),
    [](const auto& info) { return std::string(info.param.label); });

// Each row throws from a different place; the program answers with an error and goes on.
TEST(RouteCommandExceptions, BecomeTheCommandsErrorAndAnswerOnce) {
  class ThrowingService : public Service {
   public:
    // Named "fs", so plugin:fs commands are routed to it.
    std::string_view name() const override { return "fs"; }
    std::optional<std::string> initialize(const ApplicationContext&) override { return {}; }
    void handle(std::string_view, const CommandRequest&, const Responder&) override {
      throw std::runtime_error("disk on fire");
    }
  };
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(std::make_unique<ThrowingService>());
  const Permissions permissions = default_permissions();
  CommandRoutes routes;
  routes.services = &services;
  routes.permissions = &permissions;
  // One name throws a value that is not a std::exception. Another answers first and throws
  // afterwards.
  routes.handler = [](const CommandRequest& request, const Responder& respond) -> bool {
    if (request.name == "read_library_file") throw 42;
    if (request.name == "write_library_cover") {
      respond(json_response("\"stored\""));
      throw std::logic_error("after the answer");
    }
    return false;
  };

  // Sends one command from the main window and returns every answer it got.
  const auto answers_to = [&](const std::string& name) {
    CommandRequest request;
    request.name = name;
    request.window_label = "main";
    std::vector<CommandResponse> answers;
    route_command(routes, request, [&](CommandResponse response) { answers.push_back(response); });
    return answers;
  };
  const auto service = answers_to("plugin:fs|read_file");
  ASSERT_EQ(service.size(), 1u);
  EXPECT_EQ(service[0].status, 400);
  // A std::exception's what() text is added to the command's failure message.
  EXPECT_EQ(service[0].body, "\"Command plugin:fs|read_file failed: disk on fire\"");
  const auto handler = answers_to("read_library_file");
  ASSERT_EQ(handler.size(), 1u);
  // A thrown non-exception value has no text, so the message stops at "failed".
  EXPECT_EQ(handler[0].body, "\"Command read_library_file failed\"");
  const auto answered = answers_to("write_library_cover");
  ASSERT_EQ(answered.size(), 1u);
  // An answer sent before the throw stands; no second error answer follows it.
  EXPECT_EQ(answered[0].body, "\"stored\"");
}

TEST(DefaultPermissions, GrantsEveryServiceCommandToMainOnlyAndScopesTheLibrary) {
  const auto permissions = default_permissions();
  // Thirteen grants in all, each limited to the main window.
  EXPECT_EQ(permissions.grants.size(), 13u);
  for (const auto& grant : permissions.grants) {
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << grant.command;
  }
  // Three patterns: the library folder, its direct children, and anything deeper. No deny
  // patterns.
  EXPECT_EQ(permissions.fs_scope.allow,
            (std::vector<std::string>{"$APPLOCALDATA/library", "$APPLOCALDATA/library/*",
                                      "$APPLOCALDATA/library/**/*"}));
  EXPECT_TRUE(permissions.fs_scope.deny.empty());
}

}  // namespace
}  // namespace lumenpage::platform
