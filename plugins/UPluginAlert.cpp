/*
 * Writes each alert to the log at error level, then passes it to one process-wide handler, which
 * SetHandler replaces while returning the old one.
 */
#include "plugins/UPluginAlert.h"

#include <log4cpp/Category.hh>

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("UPluginAlert");
UPluginAlert::Handler gHandler = nullptr;
}  // namespace

void UPluginAlert::Show(const std::string& text) {
  gLog->error("alert: " + text);
  if (gHandler != nullptr) {
    gHandler(text);
  }
}

UPluginAlert::Handler UPluginAlert::SetHandler(Handler handler) {
  Handler previous = gHandler;
  gHandler = handler;
  return previous;
}
