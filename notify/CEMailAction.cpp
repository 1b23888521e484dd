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

// The class of an SMTP reply: its code and, when the text begins with one, its enhanced
// status code ("550 5.7.1"); what follows (ids, addresses) is not part of it.
std::string ReplyClass(int code, const std::string& text) {
  std::string reason = "SMTP " + std::to_string(code);
  const size_t end = text.find_first_of(" \t");
  const std::string first = text.substr(0, end);
  int dots = 0;
  bool status = !first.empty();
  for (char c : first) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      status = false;
    }
  }
  if (status && dots == 2) reason += " " + first;
  return reason;
}

// The action as its alerts and log lines name it, in the words of its failure's text.
std::string SourceName(const std::string& actionName) { return "email action \"" + actionName + "\""; }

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
    auto failure = std::make_shared<std::pair<std::string, std::string>>();  // text and reason
    const std::string source = "e-mail action " + std::to_string(GetID());
    const bool started = UActionThreads::Start(
        GetID(), SourceName(GetName()),
        [sent, failure, name = GetName(), server = mSMTPServer, port = sSMTPPort, timeout = sSMTPTimeout] {
          failure->first = Send(name, *sent, server, port, timeout, failure->second);
          const std::string& text = failure->first;
          if (text.empty()) return;
          // A sending the quit broke off is no failure of the mail: told, not as an error.
          if (UActionThreads::IsStopping()) {
            Log().info("Run " + text);
          } else if (Log().isErrorEnabled()) {
            Log().error("Run " + text);
          }
        },
        [failure, source, name = GetName()] {
          if (!failure->first.empty()) {
            UReporter::Error(failure->first, source, failure->second);
          } else if (!UActionThreads::IsStopping()) {
            // A refused mail is not sent later: its failure is told all the same.
            UReporter::Recovered(source, "The " + SourceName(name) + " sends again.", false);
          }
        });
    // Too many sendings wait: counted in the action's alert.
    if (!started && !UActionThreads::IsStopping()) {
      UReporter::Dropped(source, "The " + SourceName(GetName()), "sending");
    }
  }
  SquelchExceptions_(Log(), log4cpp::Priority::DEBUG, "DoNotify")
}

std::string CEMailAction::Send(const std::string& actionName, LMailMessage& message, const std::string& smtpServer,
                               UInt16 port, int timeout, std::string& reason) {
  std::stringstream result;
  result << "Result from " << SourceName(actionName) << "\n";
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
    reason = ReplyClass(reply.GetResponseCode(), reply.GetResponse());
  } catch (const LException& e) {
    const UInt32 code = UInt32(e.GetErrorCode());
    reason = "error " + std::to_string(SInt32(code));
    result << "Error Code: " << SInt32(code) << " 0x" << std::hex << code << std::dec << " '"
           << Char4(code) << "' " << e.what();
  } catch (const std::exception& e) {
    result << e.what();
    reason = UReporter::ReasonOf(e.what());
  } catch (...) {
    result << "unknown error";
    reason = "unknown error";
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
