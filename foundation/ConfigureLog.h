// Start-up hook that main calls right after ULog4Cpp::Init.
#pragma once

void ConfigureLog();
