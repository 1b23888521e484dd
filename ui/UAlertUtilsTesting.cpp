/*
 * Scripted answers for alerts. Each StAlertScript links itself in front of the previous one
 * through sCurrent and mOuter, and installs the alert reporter for as long as it lives. Its
 * destructor restores both, so scripts must end in the reverse order of their creation. Answer
 * converts the length-prefixed message to UTF-8 and hands it to AnswerText. AnswerText records the
 * alert, picks the next answer and runs the WhileUp action with the alert on mUp, so that Withdraw
 * can mark it.
 */
#include "ui/UAlertUtilsTesting.h"

#include "foundation/StringUtils.h"
#include "foundation/UReporter.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UAlertUtils.h"

namespace {

StAlertScript* sCurrent = nullptr;

}  // namespace

StAlertScript::StAlertScript(std::vector<SInt32> inAnswers, SInt32 inDefault)
    : mAnswers(std::move(inAnswers)),
      mDefault(inDefault),
      mOuter(sCurrent),
      mOuterReporter(UReporter::Install(&UAlertUtils::Reporter())) {
  sCurrent = this;
}

StAlertScript::~StAlertScript() {
  sCurrent = mOuter;
  UReporter::Install(mOuterReporter);
}

StAlertScript* StAlertScript::Current() { return sCurrent; }

SInt32 StAlertScript::Answer(short inAlertID, const unsigned char* inMessage, const void* inKey) {
  if (inMessage == nullptr) return AnswerText(inAlertID, nullptr, inKey);
  const std::string text =
      TextToUTF8(std::string(reinterpret_cast<const char*>(inMessage + 1), inMessage[0]));
  return AnswerText(inAlertID, &text, inKey);
}

SInt32 StAlertScript::AnswerText(short inAlertID, const std::string* inMessage, const void* inKey) {
  SShownAlert shown;
  shown.alertID = inAlertID;
  if (inMessage != nullptr) {
    shown.text = *inMessage;
    UTF8ToMacRoman(*inMessage, shown.message, '?');
  }
  mShown.push_back(std::move(shown));
  const size_t index = mShown.size() - 1;
  // The answer is taken before the WhileUp action runs, so a withdrawn alert still uses up a
  // scripted answer. With answers {901}, the first alert gets 901 and every later alert gets
  // mDefault.
  const SInt32 answer = mNext < mAnswers.size() ? mAnswers[mNext++] : mDefault;
  if (mWhileUp) {
    // Entries hold an index rather than a reference, because an alert raised inside mWhileUp
    // pushes onto mShown and may reallocate it.
    mUp.emplace_back(index, inKey);
    mWhileUp(index);
    mUp.pop_back();
  }
  return mShown[index].withdrawn ? SInt32(UAlertUtils::kAlertCancel) : answer;
}

void StAlertScript::Withdraw(const void* inKey) {
  for (const auto& [index, key] : mUp) {
    if (key == inKey) mShown[index].withdrawn = true;
  }
}
