#include "notify/CEMailAction.h"

#include <memory>
#include <sstream>
#include <utility>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "notify/CNotificationSetup.h"
#include "notify/UActionThreads.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LMailMessage.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& Log() { return log4cpp::Category::getInstance("CEMailAction"); }

const char kSeparator[] = "\r\n\r\n-\r\n\r\n";

std::string Char4(UInt32 code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(code >> shift);
    text += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text;
}

}  // namespace

UInt16 CEMailAction::sSMTPPort = 25;
int CEMailAction::sSMTPTimeout = 30;

CEMailAction::CEMailAction(const std::string& destination, const std::string& returnAddress,
                           const std::string& smtpServer)
    : mDestinationAddress(destination), mReturnAddress(returnAddress), mSMTPServer(smtpServer) {}

CEMailAction::~CEMailAction() = default;

void CEMailAction::SaveToStream(CByteStream* stream) {
  CAction::SaveToStream(stream);
  WriteLengthPrefixed(stream, mDestinationAddress);
  WriteLengthPrefixed(stream, mReturnAddress);
  WriteLengthPrefixed(stream, mSMTPServer);
}

void CEMailAction::ReadStream(CByteStream* stream) {
  CAction::ReadStream(stream);
  mDestinationAddress = ReadLengthPrefixed(stream);
  mReturnAddress = ReadLengthPrefixed(stream);
  mSMTPServer = ReadLengthPrefixed(stream);
}

CAction* CEMailAction::Duplicate() { return new CEMailAction(*this); }

std::string CEMailAction::MakeBody(const char* shortText, const char* longText, UInt8 severity) {
  std::string body = CNotificationSetup::GetSeverityString(severity);
  body += kSeparator;
  body += shortText != nullptr ? shortText : "";
  if (longText != nullptr && *longText != 0) {
    body += kSeparator;
    body += longText;
  }
  return body;
}

void CEMailAction::DoNotify(const char* shortText, const char* longText, UInt8 severity,
                            CPluginClient*) {
  try {
    const std::string body = MakeBody(shortText, longText, severity);
    auto message = std::make_unique<LMailMessage>();
    message->AddTo(mDestinationAddress.c_str());
    message->SetFrom(mReturnAddress.c_str());
    message->SetMessageID();
    message->SetMessageBody(body.c_str(), 0);
    message->SetSubject(shortText);
    // The thread keeps copies of what it needs: the action may be deleted meanwhile. The
    // action's runs share one lane, so a server that does not answer holds a bounded number
    // of threads and connections, and its failures merge into one alert with a count.
    std::shared_ptr<LMailMessage> sent = std::move(message);
    auto failure = std::make_shared<std::string>();
    const std::string source = "e-mail action " + std::to_string(GetID());
    const bool started = UActionThreads::Start(
        GetID(), "e-mail action \"" + GetName() + "\"",
        [sent, failure, name = GetName(), server = mSMTPServer, port = sSMTPPort, timeout = sSMTPTimeout] {
          *failure = Send(name, *sent, server, port, timeout);
          if (failure->empty()) return;
          // A sending the quit broke off is no failure of the mail: told, not as an error.
          if (UActionThreads::IsStopping()) {
            Log().info("Run " + *failure);
          } else if (Log().isErrorEnabled()) {
            Log().error("Run " + *failure);
          }
        },
        [failure, source] {
          if (!failure->empty()) UReporter::Error(*failure, source);
        });
    // Too many sendings wait: counted in the action's alert.
    if (!started && !UActionThreads::IsStopping()) {
      UReporter::Dropped(source, "The e-mail action \"" + GetName() + "\"", "sending");
    }
  }
  SquelchExceptions_(Log(), log4cpp::Priority::DEBUG, "DoNotify")
}

std::string CEMailAction::Send(const std::string& actionName, LMailMessage& message, const std::string& smtpServer,
                               UInt16 port, int timeout) {
  std::stringstream result;
  result << "Result from email action \"" << actionName << "\"\n";
  try {
    CSMTPConnection connection;
    connection.SetTimeout(timeout);
    connection.SetStopDescriptor(UActionThreads::StopDescriptor());
    Str255 server;
    StdStringToPascal(smtpServer.substr(0, 255), server);
    connection.SendOneMessage(server, message, port);
    return std::string();
  } catch (const LSMTPResponse& reply) {
    result << "Result: " << reply.GetResponseCode() << " " << reply.GetResponse();
  } catch (const LException& e) {
    const UInt32 code = UInt32(e.GetErrorCode());
    result << "Error Code: " << SInt32(code) << " 0x" << std::hex << code << std::dec << " '"
           << Char4(code) << "' " << e.what();
  } catch (const std::exception& e) {
    result << e.what();
  } catch (...) {
    result << "unknown error";
  }
  return result.str();
}

void CSMTPConnection::SendHELO() {
  const std::string command = "HELO " + FormatIPAddress(GetLocalIPAddress());
  LSMTPResponse reply;
  SendCommandWithReply(command.c_str(), reply);
  if (reply.GetResponseCode() != 250) {
    throw reply;
  }
}
