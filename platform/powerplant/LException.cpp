/*
 * Holds an error code and its text twice, as a length-prefixed Str255 for Toolbox callers and as
 * the std::string that what() returns; every constructor and setter keeps the two copies equal.
 */
#include "platform/powerplant/LException.h"

#include <cstring>

LException::LException(ExceptionCode code, ConstStringPtr text) : mErrorCode(code) {
  mErrorString[0] = 0;
  SetErrorString(text);
}

LException::LException(ExceptionCode code, const std::string& text) : mErrorCode(code) {
  // Text beyond 255 bytes is cut off, because the length byte cannot count more; both copies keep
  // the same first 255 bytes.
  size_t n = text.size() > 255 ? 255 : text.size();
  mErrorString[0] = static_cast<unsigned char>(n);
  std::memcpy(mErrorString + 1, text.data(), n);
  mWhat.assign(text, 0, n);
}

void LException::GetErrorString(Str255 outText) const noexcept {
  std::memcpy(outText, mErrorString, size_t(mErrorString[0]) + 1);
}

void LException::SetErrorString(ConstStringPtr text) noexcept {
  if (text == nullptr) {
    mErrorString[0] = 0;
    mWhat.clear();
    return;
  }
  std::memcpy(mErrorString, text, size_t(text[0]) + 1);
  mWhat.assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

void LException::Throw(ExceptionCode code, ConstStringPtr text) { throw LException(code, text); }
