// Sends one request to a service and runs the main loop until its answer has come back.
#pragma once

#include <glib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/service.h"

namespace lumenpage::testing {

struct ServiceAnswer {
  platform::CommandResponse response;
  bool on_calling_thread = false;
};

// Starts the request; `wait` runs the main loop until it is answered.
class PendingCall {
 public:
  PendingCall(platform::Service& service, std::string command, std::string body,
              std::map<std::string, std::string> headers = {}, bool raw = false)
      : answer_(std::make_shared<std::optional<ServiceAnswer>>()) {
    platform::CommandRequest request;
    request.name = "plugin:" + std::string(service.name()) + "|" + command;
    request.body = std::move(body);
    request.raw_body = raw;
    request.headers = std::move(headers);
    request.window_label = "main";
    const auto caller = std::this_thread::get_id();
    service.handle(
        command, request, [answer = answer_, caller](platform::CommandResponse response) {
          *answer = ServiceAnswer{std::move(response), std::this_thread::get_id() == caller};
        });
  }

  ServiceAnswer wait() {
    while (!answer_->has_value()) g_main_context_iteration(nullptr, TRUE);
    return **answer_;
  }

 private:
  std::shared_ptr<std::optional<ServiceAnswer>> answer_;
};

inline ServiceAnswer call(platform::Service& service, std::string command, std::string body,
                          std::map<std::string, std::string> headers = {}, bool raw = false) {
  return PendingCall(service, std::move(command), std::move(body), std::move(headers), raw).wait();
}

}  // namespace lumenpage::testing
