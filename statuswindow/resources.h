// The program's resources: strings, dialog templates, icon.
#pragma once

namespace sw {

void registerStrings();
void registerDialogs();

}  // namespace sw
