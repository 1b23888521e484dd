// The class library's exception: a 32-bit code and a length-prefixed text.
#pragma once

#include <exception>
#include <string>

#include "platform/toolbox/MacTypes.h"

using ExceptionCode = SInt32;

class LException : public std::exception {
 public:
  explicit LException(ExceptionCode code, ConstStringPtr text = nullptr);
  LException(ExceptionCode code, const std::string& text);

  ExceptionCode GetErrorCode() const noexcept { return mErrorCode; }
  void SetErrorCode(ExceptionCode code) noexcept { mErrorCode = code; }
  // The text as a length-prefixed string (never null).
  ConstStringPtr GetErrorString() const noexcept { return mErrorString; }
  void GetErrorString(Str255 outText) const noexcept;
  void SetErrorString(ConstStringPtr text) noexcept;
  const char* what() const noexcept override { return mWhat.c_str(); }

  [[noreturn]] static void Throw(ExceptionCode code, ConstStringPtr text = nullptr);

 private:
  ExceptionCode mErrorCode;
  Str255 mErrorString;
  std::string mWhat;
};
