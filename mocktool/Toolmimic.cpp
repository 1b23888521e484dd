// Toolmimic: plays SkelvarCaptureTool's part for the tool-link self-tests. Started with
// the tool's six arguments, it maps the shared block, writes its process ID into the
// capture feedback ring and two packet blocks ("Hola" and its effective user ID), waits
// up to two seconds for the launcher to read them, then sleeps until it is killed.
// Exit status 0 when nobody killed it, 1 when an exception ended it.
//
// TOOLMIMIC_MODE in the environment makes it a broken or hostile tool instead:
//   silent  never reports its process ID;
//   shrink  reports it, then cuts the shared file to nothing;
//   garbage reports it, then keeps writing random bytes over the whole shared block;
//   quick   reports it and ends at once (exit status 3), as a tool does that finds its
//           device gone at the start;
//   foreign reports its parent's process ID as its own;
//   mute    reports it, then writes nothing and never opens the send pipe (for two
//           minutes).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include "capture/CCaptureToolMemory.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/Timing.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("Toolmimic");

constexpr UInt32 kReadWaitTicks = 120;
constexpr unsigned kSleepSeconds = 15;
constexpr unsigned kMuteSleepSeconds = 120;

void WriteBlock(CRingBufferContiguous& ring, const void* data) {
  CRingBufferContiguous::StWriteBuffer block(ring, 4);
  std::memcpy(block.get(), data, 4);
}

void Run(int argc, char** argv) {
  gLog->debug("main");
  std::ostringstream arguments;
  arguments << "argc=" << argc;
  for (int i = 0; i < argc; ++i) {
    arguments << " argv[ " << i << " ]=\"" << argv[i] << '"';
  }
  gLog->debug(arguments.str());
  std::ostringstream ids;
  ids << "pid=" << ::getpid() << " ppid=" << ::getppid() << " uid=" << ::getuid()
      << " euid=" << ::geteuid();
  gLog->debug(ids.str());

  if (argc != 6) {
    throw std::runtime_error("expect exactly 6 arguments");
  }
  const std::string filePath = argv[1];
  const int byteCount = std::atoi(argv[2]);
  const std::string deviceName = argv[3];
  const std::string pipePath = argv[4];
  gLog->debug("main filepath=\"%s\" byteCount=%d", filePath.c_str(), byteCount);

  // A negative count turns into a size the block refuses.
  CSharedFileMemoryBlock block(filePath, static_cast<unsigned long>(SInt64(byteCount)));
  CCaptureToolMemory memory(block.get(), static_cast<unsigned long>(SInt64(byteCount)));
  CRingBufferContiguous& feedback = memory.GetCaptureFeedbackBuffer();
  CRingBufferContiguous& packets = memory.GetPacketBuffer();

  const char* modeText = std::getenv("TOOLMIMIC_MODE");
  const std::string mode = modeText != nullptr ? modeText : "";
  if (mode == "silent") {
    ::sleep(kSleepSeconds);
    return;
  }
  const UInt32 pid = UInt32(mode == "foreign" ? ::getppid() : ::getpid());
  gLog->debug("main writing feedback %s", hexDump(&pid, 4, 16).c_str());
  WriteBlock(feedback, &pid);
  if (mode == "quick") {
    std::_Exit(3);
  }
  if (mode == "foreign" || mode == "mute") {
    // Long enough for the application's re-arming to come (every 30 s of quiet).
    ::sleep(mode == "mute" ? kMuteSleepSeconds : kSleepSeconds);
    return;
  }
  if (mode == "shrink") {
    ::usleep(500 * 1000);
    if (::truncate(filePath.c_str(), 0) != 0) {
      throw std::runtime_error("cannot cut the shared file");
    }
    ::sleep(kSleepSeconds);
    return;
  }
  if (mode == "garbage") {
    ::usleep(300 * 1000);
    std::minstd_rand random(pid);
    UInt8* bytes = static_cast<UInt8*>(block.get());
    const std::size_t size = block.GetByteCount();
    for (unsigned round = 0; round < kSleepSeconds * 1000; ++round) {
      // Half of the bytes land among the heads and the feedback rings at the block's start.
      for (int i = 0; i < 256; ++i) {
        const std::size_t range = i % 2 == 0 && size > 4096 ? 4096 : size;
        bytes[random() % range] = UInt8(random());
      }
      ::usleep(1000);
    }
    return;
  }

  const char holaText[5] = {'H', 'o', 'l', 'a', '\0'};
  gLog->debug("main writing packet %s", holaText);
  // The four characters in reading order, whatever the byte order of the machine.
  WriteBlock(packets, holaText);
  const UInt32 euid = UInt32(::geteuid());
  gLog->debug("main writing packet\n%s", hexDump(&euid, 4, 16).c_str());
  WriteBlock(packets, &euid);

  const UInt32 start = TickCount();
  while (TickCount() < start + kReadWaitTicks) {
    unsigned long count = 0;
    if (packets.AcquireReadBuffer(count) == nullptr && count == 0) {
      gLog->debug("detected parent's read");
      break;
    }
    gLog->debug("waiting %d seconds for parent to read packet", 2);
    ::sleep(1);
  }

  gLog->debug("sleeping for %u seconds to give parent chance to kill us", kSleepSeconds);
  ::sleep(kSleepSeconds);
  gLog->debug("waking from sleep, parent never killed us");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    ULog4Cpp::Init(UFileLocator::LogFilePath("Toolmimic.log.txt"));
    ULog4Cpp::SetPriority("Toolmimic", log4cpp::Priority::DEBUG);
    Run(argc, argv);
    return 0;
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::DEBUG, "main")
  return 1;
}
