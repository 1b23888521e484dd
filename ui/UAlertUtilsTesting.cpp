#include "ui/UAlertUtilsTesting.h"

#include "foundation/UReporter.h"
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

SInt32 StAlertScript::Answer(short inAlertID, const unsigned char* inMessage) {
  SShownAlert shown;
  shown.alertID = inAlertID;
  if (inMessage != nullptr) shown.message.assign(reinterpret_cast<const char*>(inMessage + 1), inMessage[0]);
  mShown.push_back(std::move(shown));
  return mNext < mAnswers.size() ? mAnswers[mNext++] : mDefault;
}
