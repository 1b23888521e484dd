// Catches what one log category writes while a scope lives.
#pragma once

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <string>

namespace testsupport {

// The lines the category writes at threshold or above while the scope lives.
class CategoryLines {
 public:
  explicit CategoryLines(const std::string& category,
                         log4cpp::Priority::Value threshold = log4cpp::Priority::NOTSET)
      : mCategory(log4cpp::Category::getInstance(category)),
        mAppender(new log4cpp::StringQueueAppender("lines-" + category)) {
    mAppender->setThreshold(threshold);
    mCategory.addAppender(mAppender);
  }
  ~CategoryLines() { mCategory.removeAppender(mAppender); }  // deletes it
  CategoryLines(const CategoryLines&) = delete;
  CategoryLines& operator=(const CategoryLines&) = delete;

  // Lines formatted by inLayout (the appender owns it) in place of log4cpp's basic layout.
  void UseLayout(log4cpp::Layout* inLayout) { mAppender->setLayout(inLayout); }

  // The lines written since the last call.
  std::string Take() {
    std::string text;
    for (auto& queue = mAppender->getQueue(); !queue.empty(); queue.pop()) text += queue.front();
    return text;
  }

 private:
  log4cpp::Category& mCategory;
  log4cpp::StringQueueAppender* mAppender;
};

}  // namespace testsupport
