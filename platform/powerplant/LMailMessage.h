// An e-mail message: recipients, sender, subject, message ID and body, written out as an
// RFC 5322 message with CR LF line ends. Header values lose every CR and LF, so no value
// can add a header line; the body's line ends become CR LF.
#pragma once

#include <string>
#include <vector>

class LMailMessage {
 public:
  LMailMessage() = default;

  void AddTo(const char* address);
  void SetFrom(const char* address);
  void SetSubject(const char* subject);
  // A new unique ID.
  void SetMessageID();
  void SetMessageBody(const char* text, unsigned long length = 0);

  const std::vector<std::string>& GetTo() const { return mTo; }
  const std::string& GetFrom() const { return mFrom; }
  const std::string& GetSubject() const { return mSubject; }
  const std::string& GetMessageID() const { return mMessageID; }
  const std::string& GetMessageBody() const { return mBody; }

  // Headers, blank line, body; every line ends with CR LF. Not dot-stuffed.
  std::string Compose() const;

  // The text with every CR and LF removed.
  static std::string HeaderValue(const char* text);

 private:
  std::vector<std::string> mTo;
  std::string mFrom;
  std::string mSubject;
  std::string mMessageID;
  std::string mBody;
};
