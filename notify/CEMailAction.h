// The e-mail action: each notification becomes one message to one recipient, sent through
// an SMTP server off the main thread in the action's bounded lane (UActionThreads); a
// failure is logged and shown in an alert on the main thread, the failures of one action
// merged into one alert with a count. Quit stops the sendings that wait on the server. Stream form after the name: destination, return address and
// server, each a 32-bit big-endian length and its bytes.
#pragma once

#include <string>

#include "notify/CAction.h"
#include "platform/powerplant/LSMTPConnection.h"

class LMailMessage;

class CEMailAction : public CAction {
 public:
  CEMailAction() = default;
  CEMailAction(const std::string& destination, const std::string& returnAddress,
               const std::string& smtpServer);
  CEMailAction(const CEMailAction& other) = default;
  ~CEMailAction() override;

  void SaveToStream(CByteStream* stream) override;
  void ReadStream(CByteStream* stream) override;
  CAction* Duplicate() override;
  // Composes the message and starts its thread; returns before anything is sent.
  void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                CPluginClient* client) override;
  UInt32 GetType() const override { return kActionType_Mail; }

  const std::string& GetDestinationAddress() const { return mDestinationAddress; }
  const std::string& GetReturnAddress() const { return mReturnAddress; }
  const std::string& GetSMTPServer() const { return mSMTPServer; }

  // The server port of every e-mail action (25); tests point it at their own server.
  static void SetSMTPPort(UInt16 port) { sSMTPPort = port; }
  static UInt16 GetSMTPPort() { return sSMTPPort; }
  // Seconds the server may take to accept, answer or take data (30); tests shorten it.
  static void SetSMTPTimeout(int seconds) { sSMTPTimeout = seconds; }
  static int GetSMTPTimeout() { return sSMTPTimeout; }

  // Severity name, separator, short text, and separator and long text when there is one.
  static std::string MakeBody(const char* shortText, const char* longText, UInt8 severity);

 private:
  // Sends message through the server; on failure the text that tells what went wrong
  // (headed by the action's name), else an empty text. reason: the kind of failure (the
  // reply's class, the error's code), which ids and times in the text do not change.
  static std::string Send(const std::string& actionName, LMailMessage& message, const std::string& smtpServer,
                          UInt16 port, int timeout, std::string& reason);

  std::string mDestinationAddress;
  std::string mReturnAddress;
  std::string mSMTPServer;

  static UInt16 sSMTPPort;
  static int sSMTPTimeout;
};

// Greets with "HELO" and the local address of the connection.
class CSMTPConnection : public LSMTPConnection {
 public:
  CSMTPConnection() = default;

 protected:
  void SendHELO() override;
};
