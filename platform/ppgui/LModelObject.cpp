/*
 * Keeps only the model kind; sending an Apple event does nothing.
 */
#include "platform/ppgui/LModelObject.h"

void LModelObject::SendSelfAE(AEEventClass, AEEventID, Boolean) {}
