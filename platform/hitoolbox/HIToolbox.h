// The Human Interface Toolbox substitute: Event Manager, Carbon events, Window Manager,
// Menu Manager and Control Manager.
#pragma once

#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/AppleEvents.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/hitoolbox/DataBrowser.h"
#include "platform/hitoolbox/Drag.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/IBCarbonRuntime.h"
#include "platform/hitoolbox/InternetConfig.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/hitoolbox/KeyTranslate.h"
#include "platform/hitoolbox/MacHelp.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/hitoolbox/Navigation.h"
#include "platform/hitoolbox/PMApplication.h"
#include "platform/hitoolbox/Scrap.h"
