// One SMTP reply: the three-digit code and the text of its lines (the lines of a
// multi-line reply joined with line feeds, without their codes). Thrown by value by
// LSMTPConnection when the server refuses a command.
#pragma once

#include <string>
#include <utility>

#include "platform/toolbox/MacTypes.h"

class LSMTPResponse {
 public:
  LSMTPResponse() = default;
  LSMTPResponse(SInt32 code, std::string text) : mCode(code), mText(std::move(text)) {}

  SInt32 GetResponseCode() const { return mCode; }
  const std::string& GetResponse() const { return mText; }
  void SetResponse(SInt32 code, std::string text) {
    mCode = code;
    mText = std::move(text);
  }

 private:
  SInt32 mCode = 0;
  std::string mText;
};
