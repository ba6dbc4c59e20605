#pragma once

#include <QString>

#include "desk/DeskText.h"

// What the workstation core says, in the window's language, with its values put in.
QString TranslatedDeskText(const tessel::DeskText& text);
