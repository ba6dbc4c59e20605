#pragma once

#include <QString>
#include <vector>

#include "desk/DeskText.h"

// What the workstation core says, in the window's language, with its values put in. The core's
// Russian text is the translation's source in the context "Desk"; a text said in English has no
// translation and shows as it is.
QString TranslatedDeskText(const tessel::DeskText& text);
