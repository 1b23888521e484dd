/*
 * Stores the parts of a message as strings, stripping CR and LF from each header value as it is
 * set. The full text is built only in Compose, which also adds the date and the MIME headers.
 */
#include "platform/powerplant/LMailMessage.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

std::string LMailMessage::HeaderValue(const char* text) {
  std::string value;
  if (text == nullptr) {
    return value;
  }
  for (const char* p = text; *p != 0; ++p) {
    if (*p != '\r' && *p != '\n') {
      value += *p;
    }
  }
  return value;
}

void LMailMessage::AddTo(const char* address) { mTo.push_back(HeaderValue(address)); }

void LMailMessage::SetFrom(const char* address) { mFrom = HeaderValue(address); }

void LMailMessage::SetSubject(const char* subject) { mSubject = HeaderValue(subject); }

void LMailMessage::SetMessageID() {
  static std::atomic<unsigned> sCounter{0};
  std::random_device random;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char host[256] = "localhost";
  // gethostname may leave the name unterminated when it is cut short, so the last byte is forced
  // to 0; the buffer starts out as localhost.
  gethostname(host, sizeof host - 1);
  host[sizeof host - 1] = 0;
  std::string id(1, '<');
  // The ID reads <microseconds.random.counter@host>. The process-wide atomic counter keeps two IDs
  // made in the same microsecond apart, even if their random parts match.
  id.append(std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()))
      .append(1, '.')
      .append(std::to_string(random()))
      .append(1, '.')
      .append(std::to_string(sCounter++))
      .append(1, '@')
      .append(HeaderValue(host))
      .append(1, '>');
  mMessageID = std::move(id);
}

void LMailMessage::SetMessageBody(const char* text, unsigned long length) {
  if (text == nullptr) {
    mBody.clear();
  } else {
    // A length of 0 means the text runs to its first NUL.
    mBody.assign(text, length != 0 ? length : std::strlen(text));
  }
}

std::string LMailMessage::Compose() const {
  std::string out;
  auto header = [&out](const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &local);
  header("Date", date);
  header("From", mFrom);
  std::string to;
  for (const std::string& address : mTo) {
    to += (to.empty() ? "" : ", ") + address;
  }
  header("To", to);
  header("Subject", mSubject);
  if (!mMessageID.empty()) {
    header("Message-ID", mMessageID);
  }
  header("MIME-Version", "1.0");
  header("Content-Type", "text/plain; charset=macintosh");
  out += "\r\n";
  // Lone CRs and LFs of the body become CR LF.
  for (size_t i = 0; i < mBody.size(); ++i) {
    const char c = mBody[i];
    // Example: a, CR, b, CR LF, c, LF becomes a CR LF b CR LF c CR LF; a CR followed by LF counts
    // as one line end, not two.
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < mBody.size() && mBody[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // A final CR LF is added when it is missing, so the text always ends on a line end and the
  // terminating "." line that SendOneMessage appends stands alone.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) {
    out += "\r\n";
  }
  return out;
}
