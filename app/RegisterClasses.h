// Registration of every class that window and view layouts name, with its stream
// constructor, before any layout is read. The class library's classes come first, then
// the program's own, so that an ID both use builds the program's class.
#pragma once

void RegisterClasses();
void RegisterPowerPlantClasses();
void RegisterPrivateClasses();
